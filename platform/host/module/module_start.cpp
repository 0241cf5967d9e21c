// What a module does when its file is executed from the shell: it names the interface it was
// built for and ends with exit code 1. The file is a shared object that also carries a program
// interpreter (the system's dynamic loader, found at configure time) and this entry point.
//
// The loader jumps here with no return address and the stack as the kernel left it, so the
// entry is plain code that never returns: write(2) and exit_group(2) as system calls, no C
// library and no call that would need the stack aligned. One form per architecture, as the
// system call numbers and the calling registers differ; the banner is the same.
#ifndef BBS_MODULE_INTERPRETER
#error "BBS_MODULE_INTERPRETER must name the dynamic loader"
#endif

extern "C" __attribute__((used, section(".interp"))) const char bbsModuleInterpreter[] =
    BBS_MODULE_INTERPRETER;

#if defined(__x86_64__)
asm(R"(
    .section .rodata
bbs_module_banner:
    .ascii "ProBoard SDK 2.01\n"
    .set bbs_module_banner_length, . - bbs_module_banner

    .text
    .globl bbs_module_start
    .hidden bbs_module_start
    .type bbs_module_start, @function
bbs_module_start:
    mov $1, %eax
    mov $1, %edi
    lea bbs_module_banner(%rip), %rsi
    mov $bbs_module_banner_length, %edx
    syscall
    mov $231, %eax
    mov $1, %edi
    syscall
    hlt
    .size bbs_module_start, . - bbs_module_start
)");
#elif defined(__aarch64__)
// write is call 64 and exit_group 94 on arm64; the number goes in x8, the arguments in x0..x2.
// adrp/add reach the banner wherever the linker puts .rodata (adr alone reaches only 1 MiB).
asm(R"(
    .section .rodata
bbs_module_banner:
    .ascii "ProBoard SDK 2.01\n"
    .set bbs_module_banner_length, . - bbs_module_banner

    .text
    .globl bbs_module_start
    .hidden bbs_module_start
    .type bbs_module_start, %function
    .p2align 2
bbs_module_start:
    mov x0, #1
    adrp x1, bbs_module_banner
    add x1, x1, :lo12:bbs_module_banner
    mov x2, #bbs_module_banner_length
    mov x8, #64
    svc #0
    mov x0, #1
    mov x8, #94
    svc #0
    brk #0
    .size bbs_module_start, . - bbs_module_start
)");
#else
#error "the module's shell entry is written for x86-64 and aarch64"
#endif
