/* A stand-in for Delphi's ShareMem memory manager, borlndmm.dll: its two
 * routines under their Delphi names, in the register convention (the
 * argument in EAX, the result in EAX), over the recording heap of
 * borlndmm_stand_in.c. */
  .text
  .globl "@Borlndmm@SysGetMem$qqri"
"@Borlndmm@SysGetMem$qqri":
  pushl %eax
  call _stand_in_get
  addl $4, %esp
  ret

  .globl "@Borlndmm@SysFreeMem$qqrpv"
"@Borlndmm@SysFreeMem$qqrpv":
  pushl %eax
  call _stand_in_free
  addl $4, %esp
  ret

  .section .drectve
  .ascii " -export:\"@Borlndmm@SysGetMem$qqri\""
  .ascii " -export:\"@Borlndmm@SysFreeMem$qqrpv\""
