/* Calls a function as a Delphi Win64 host does (Microsoft x64: four
 * arguments in RCX, RDX, R8, R9 or XMM0-3 by position, the rest on the
 * stack above 32 bytes of shadow space) with known values in every
 * non-volatile register and a chosen MXCSR and x87 control word, then notes
 * which non-volatile registers came back changed and what MXCSR and x87
 * control word the callee left.
 *   void kovo_checked_call(void* function, kovo_call* call);   (checked_call.h) */
#define ARGS_AREA 800   /* 32 bytes of shadow space and 96 stack arguments */
#define XMM_SAVE 800
#define FUNCTION 960
#define CALL 968
#define FRAME 984       /* keeps RSP 16-byte aligned at the call */

  .text
  .globl kovo_checked_call
  .def kovo_checked_call; .scl 2; .type 32; .endef
  .p2align 4
kovo_checked_call:
  pushq %rbp
  pushq %rbx
  pushq %rdi
  pushq %rsi
  pushq %r12
  pushq %r13
  pushq %r14
  pushq %r15
  subq $FRAME, %rsp
  movdqu %xmm6, XMM_SAVE+0(%rsp)
  movdqu %xmm7, XMM_SAVE+16(%rsp)
  movdqu %xmm8, XMM_SAVE+32(%rsp)
  movdqu %xmm9, XMM_SAVE+48(%rsp)
  movdqu %xmm10, XMM_SAVE+64(%rsp)
  movdqu %xmm11, XMM_SAVE+80(%rsp)
  movdqu %xmm12, XMM_SAVE+96(%rsp)
  movdqu %xmm13, XMM_SAVE+112(%rsp)
  movdqu %xmm14, XMM_SAVE+128(%rsp)
  movdqu %xmm15, XMM_SAVE+144(%rsp)
  movq %rcx, FUNCTION(%rsp)
  movq %rdx, CALL(%rsp)

  /* The stack arguments, above the shadow space. */
  movq 64(%rdx), %rcx
  movq 72(%rdx), %rsi
  leaq 32(%rsp), %rdi
  cld
  rep movsq

  movq CALL(%rsp), %rax
  ldmxcsr 96(%rax)
  fldcw 100(%rax)

  movabsq $0x1111111111111111, %rbx
  movabsq $0x2222222222222222, %rbp
  movabsq $0x3333333333333333, %rdi
  movabsq $0x4444444444444444, %rsi
  movabsq $0x5555555555555555, %r12
  movabsq $0x6666666666666666, %r13
  movabsq $0x7777777777777777, %r14
  movabsq $0x8888888888888888, %r15
  movdqu patterns+0(%rip), %xmm6
  movdqu patterns+16(%rip), %xmm7
  movdqu patterns+32(%rip), %xmm8
  movdqu patterns+48(%rip), %xmm9
  movdqu patterns+64(%rip), %xmm10
  movdqu patterns+80(%rip), %xmm11
  movdqu patterns+96(%rip), %xmm12
  movdqu patterns+112(%rip), %xmm13
  movdqu patterns+128(%rip), %xmm14
  movdqu patterns+144(%rip), %xmm15

  movsd 32(%rax), %xmm0
  movsd 40(%rax), %xmm1
  movsd 48(%rax), %xmm2
  movsd 56(%rax), %xmm3
  movq 0(%rax), %rcx
  movq 8(%rax), %rdx
  movq 16(%rax), %r8
  movq 24(%rax), %r9
  callq *FUNCTION(%rsp)

  movq CALL(%rsp), %r10
  movq %rax, 80(%r10)
  stmxcsr 104(%r10)
  fnstcw 108(%r10)
  xorq %r11, %r11

#define CHECK_GP(reg, pattern, bit) \
  movabsq $pattern, %rax; cmpq %rax, reg; je 1f; orq $bit, %r11; 1:
  CHECK_GP(%rbx, 0x1111111111111111, 0x1)
  CHECK_GP(%rbp, 0x2222222222222222, 0x2)
  CHECK_GP(%rdi, 0x3333333333333333, 0x4)
  CHECK_GP(%rsi, 0x4444444444444444, 0x8)
  CHECK_GP(%r12, 0x5555555555555555, 0x10)
  CHECK_GP(%r13, 0x6666666666666666, 0x20)
  CHECK_GP(%r14, 0x7777777777777777, 0x40)
  CHECK_GP(%r15, 0x8888888888888888, 0x80)

#define CHECK_XMM(reg, offset, bit) \
  movdqu patterns+offset(%rip), %xmm0; pcmpeqb reg, %xmm0; pmovmskb %xmm0, %eax; \
  cmpl $0xffff, %eax; je 1f; orq $bit, %r11; 1:
  CHECK_XMM(%xmm6, 0, 0x100)
  CHECK_XMM(%xmm7, 16, 0x200)
  CHECK_XMM(%xmm8, 32, 0x400)
  CHECK_XMM(%xmm9, 48, 0x800)
  CHECK_XMM(%xmm10, 64, 0x1000)
  CHECK_XMM(%xmm11, 80, 0x2000)
  CHECK_XMM(%xmm12, 96, 0x4000)
  CHECK_XMM(%xmm13, 112, 0x8000)
  CHECK_XMM(%xmm14, 128, 0x10000)
  CHECK_XMM(%xmm15, 144, 0x20000)
  movq %r11, 88(%r10)

  movdqu XMM_SAVE+0(%rsp), %xmm6
  movdqu XMM_SAVE+16(%rsp), %xmm7
  movdqu XMM_SAVE+32(%rsp), %xmm8
  movdqu XMM_SAVE+48(%rsp), %xmm9
  movdqu XMM_SAVE+64(%rsp), %xmm10
  movdqu XMM_SAVE+80(%rsp), %xmm11
  movdqu XMM_SAVE+96(%rsp), %xmm12
  movdqu XMM_SAVE+112(%rsp), %xmm13
  movdqu XMM_SAVE+128(%rsp), %xmm14
  movdqu XMM_SAVE+144(%rsp), %xmm15
  addq $FRAME, %rsp
  popq %r15
  popq %r14
  popq %r13
  popq %r12
  popq %rsi
  popq %rdi
  popq %rbx
  popq %rbp
  ret

  .section .rdata, "dr"
  .p2align 4
patterns:
  .quad 0x0606060606060601, 0x6060606060606061
  .quad 0x0707070707070701, 0x7070707070707071
  .quad 0x0808080808080801, 0x8080808080808081
  .quad 0x0909090909090901, 0x9090909090909091
  .quad 0x0a0a0a0a0a0a0a01, 0xa0a0a0a0a0a0a0a1
  .quad 0x0b0b0b0b0b0b0b01, 0xb0b0b0b0b0b0b0b1
  .quad 0x0c0c0c0c0c0c0c01, 0xc0c0c0c0c0c0c0c1
  .quad 0x0d0d0d0d0d0d0d01, 0xd0d0d0d0d0d0d0d1
  .quad 0x0e0e0e0e0e0e0e01, 0xe0e0e0e0e0e0e0e1
  .quad 0x0f0f0f0f0f0f0f01, 0xf0f0f0f0f0f0f0f1

/* A host's routine that breaks the convention: kovo_careless_NAME calls
 * the routine in kovo_careless_target_NAME with its arguments (the fifth
 * from the stack), then returns its RAX with every non-volatile register
 * changed, as a host whose routine unwound an exception has been seen to. */
#define CARELESS(name)                                                      \
  .text;                                                                    \
  .globl kovo_careless_##name;                                              \
  .def kovo_careless_##name; .scl 2; .type 32; .endef;                      \
  .p2align 4;                                                               \
kovo_careless_##name:                                                       \
  subq $56, %rsp;                                                           \
  movq 96(%rsp), %rax;                                                      \
  movq %rax, 32(%rsp);                                                      \
  callq *kovo_careless_target_##name(%rip);                                 \
  addq $56, %rsp;                                                           \
  jmp scramble;                                                             \
  .data;                                                                    \
  .globl kovo_careless_target_##name;                                       \
  .p2align 3;                                                               \
kovo_careless_target_##name:                                                \
  .quad 0

CARELESS(open)
CARELESS(execute)
CARELESS(query)
CARELESS(read)
CARELESS(close)
CARELESS(message)

  .text
  .p2align 4
scramble:
  movabsq $0x5151515151515151, %rbx
  movq %rbx, %rbp
  movq %rbx, %rdi
  movq %rbx, %rsi
  movq %rbx, %r12
  movq %rbx, %r13
  movq %rbx, %r14
  movq %rbx, %r15
  movq %rbx, %xmm6
  pshufd $0x44, %xmm6, %xmm6
  movdqa %xmm6, %xmm7
  movdqa %xmm6, %xmm8
  movdqa %xmm6, %xmm9
  movdqa %xmm6, %xmm10
  movdqa %xmm6, %xmm11
  movdqa %xmm6, %xmm12
  movdqa %xmm6, %xmm13
  movdqa %xmm6, %xmm14
  movdqa %xmm6, %xmm15
  ret
