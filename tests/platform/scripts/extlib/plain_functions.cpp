// A plain shared object (no script-library interface) whose C functions the
// script tests declare as external routines.
#include <cstdint>
#include <cstring>

#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT int32_t vp_add(int32_t a, int32_t b) {
    return a + b;
}
EXPORT double vp_scale(double x, int32_t n) {
    return x * n;
}
EXPORT int64_t vp_length(const char* s) {
    return static_cast<int64_t>(std::strlen(s));
}
EXPORT void vp_swap(int32_t* a, int32_t* b) {
    int32_t t = *a;
    *a = *b;
    *b = t;
}
EXPORT void vp_halve(double* x) {
    *x /= 2;
}
EXPORT const char* vp_greeting(uint8_t formal) {
    return formal ? "Good day" : "hi";
}
EXPORT uint8_t vp_is_upper(uint8_t c) {
    return c >= 'A' && c <= 'Z';
}
EXPORT int64_t vp_big(int64_t a) {
    return a * 1000000;
}
EXPORT int16_t vp_negate16(int16_t a) {
    return static_cast<int16_t>(-a);
}
