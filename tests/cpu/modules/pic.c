/* Compiled as position-independent code, which a module cannot be. */
int counter;
void __MAIN(void) { ++counter; }
