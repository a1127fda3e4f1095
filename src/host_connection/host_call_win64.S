/* kovo_host_call_win64(routine, a, b, c, d, e): calls routine(a, b, c, d, e)
 * in the Microsoft x64 convention and returns its RAX. A host's routine
 * that breaks the convention's promise to keep RBX, RBP, RDI, RSI,
 * R12-R15 and XMM6-XMM15 (a Free Pascal win64 host's has come back with
 * XMM6 changed) must not change the library's: every one of them is saved
 * here and put back after the routine returns. */
  .text
  .globl kovo_host_call_win64
  .def kovo_host_call_win64; .scl 2; .type 32; .endef
  .p2align 4
  .seh_proc kovo_host_call_win64
kovo_host_call_win64:
  pushq %rbx
  .seh_pushreg %rbx
  pushq %rbp
  .seh_pushreg %rbp
  pushq %rdi
  .seh_pushreg %rdi
  pushq %rsi
  .seh_pushreg %rsi
  pushq %r12
  .seh_pushreg %r12
  pushq %r13
  .seh_pushreg %r13
  pushq %r14
  .seh_pushreg %r14
  pushq %r15
  .seh_pushreg %r15
  /* 32 bytes of shadow space, a stack argument and its pair, the ten XMM
   * registers and 8 bytes that align the stack to 16 for the call. */
  subq $216, %rsp
  .seh_stackalloc 216
  movdqa %xmm6, 48(%rsp)
  .seh_savexmm %xmm6, 48
  movdqa %xmm7, 64(%rsp)
  .seh_savexmm %xmm7, 64
  movdqa %xmm8, 80(%rsp)
  .seh_savexmm %xmm8, 80
  movdqa %xmm9, 96(%rsp)
  .seh_savexmm %xmm9, 96
  movdqa %xmm10, 112(%rsp)
  .seh_savexmm %xmm10, 112
  movdqa %xmm11, 128(%rsp)
  .seh_savexmm %xmm11, 128
  movdqa %xmm12, 144(%rsp)
  .seh_savexmm %xmm12, 144
  movdqa %xmm13, 160(%rsp)
  .seh_savexmm %xmm13, 160
  movdqa %xmm14, 176(%rsp)
  .seh_savexmm %xmm14, 176
  movdqa %xmm15, 192(%rsp)
  .seh_savexmm %xmm15, 192
  .seh_endprologue
  /* The caller's fifth and sixth arguments lie above the allocation, the
   * eight pushes, its return address and its shadow space. */
  movq %rcx, %rax
  movq %rdx, %rcx
  movq %r8, %rdx
  movq %r9, %r8
  movq 320(%rsp), %r9
  movq 328(%rsp), %r10
  movq %r10, 32(%rsp)
  callq *%rax
  movdqa 48(%rsp), %xmm6
  movdqa 64(%rsp), %xmm7
  movdqa 80(%rsp), %xmm8
  movdqa 96(%rsp), %xmm9
  movdqa 112(%rsp), %xmm10
  movdqa 128(%rsp), %xmm11
  movdqa 144(%rsp), %xmm12
  movdqa 160(%rsp), %xmm13
  movdqa 176(%rsp), %xmm14
  movdqa 192(%rsp), %xmm15
  addq $216, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rsi
  popq %rdi
  popq %rbp
  popq %rbx
  ret
  .seh_endproc
