// The 32-bit thunk behind CallLibraryEntry: see library_call.h.
#if defined(__i386__)
// CallWithEitherConvention(entry, words, count), itself cdecl. The stack is
// aligned to 16 bytes at the call, which no Windows library can object to,
// and %ebp keeps this frame, so the stack pointer is restored from it
// whether or not the entry point popped its arguments.
asm(R"(
        .text
        .globl  _CallWithEitherConvention
        .def    _CallWithEitherConvention; .scl 2; .type 32; .endef
_CallWithEitherConvention:
        pushl   %ebp
        movl    %esp, %ebp
        movl    12(%ebp), %edx
        movl    16(%ebp), %ecx
        leal    0(,%ecx,4), %eax
        subl    %eax, %esp
        andl    $-16, %esp
        addl    %eax, %esp
1:      testl   %ecx, %ecx
        jz      2f
        decl    %ecx
        pushl   (%edx,%ecx,4)
        jmp     1b
2:      call    *8(%ebp)
        movl    %ebp, %esp
        popl    %ebp
        ret
)");
#endif
