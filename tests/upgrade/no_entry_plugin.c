/* A shared object named like a plug-in that offers none of its entry points. */
__attribute__((visibility("default"))) int vormend_something_else(void) {
    return 1;
}
