/* Declares its commands itself, two of them misspelt, and calls a C library
   function: from-elf must list all three at once. */
int KeyDwn(int key) __asm__("_fkeydwn");
void DrawImge(int image, int x, int y, int frame) __asm__("_fdrawimge");
int printf(const char* format, ...);

void __MAIN(void) {
    if (KeyDwn(1)) DrawImge(1, 0, 0, 0);
    printf("no C library here");
}
