// The precision rule held by the types. The correct forms compile; each mistaken form,
// compiled with FORM_ and its name defined, must not (precision_rule.cmake). Never linked.
#include <cmath>

#include "display/display.h"
#include "services/keys.h"
#include "services/reals.h"

using services::single;
using services::working;

single t, x1, d, counter;

// The outline's formulas as the program writes them: working precision throughout, one
// rounding at each store and at each real argument.
void correct_forms() {
  x1 = services::cosine(t + 2) * 100;
  x1 = x1 / d;
  counter = counter + 0.3f;
  const single whole = 2.5 * t + (1024 * t - 256);
  display::set_pixel(319, 188 + t, services::to_int16(whole));
  const float held = services::as_float(t);
  const double wide = services::to_double(t + 2);
  (void)held;
  (void)wide;
}

#if defined(FORM_single_into_float)
// A single turns into a float by itself, and float arithmetic follows.
void single_into_float() { float f = t; }
#endif

#if defined(FORM_working_into_double)
// A working value narrowed to double without a word.
void working_into_double() { double w = t + 2; }
#endif

#if defined(FORM_working_into_float)
// A working value has no float of its own: it is stored first, or named by to_float.
void working_into_float() { float f = services::as_float(t + 2); }
#endif

#if defined(FORM_single_into_integer)
// A real cut to an integer instead of rounded half to even.
void single_into_integer() { int k = t; }
#endif

#if defined(FORM_cast_into_integer)
void cast_into_integer() { int k = static_cast<int>(t + 2); }
#endif

#if defined(FORM_library_sine)
// The library's double sine in place of the working precision's.
void library_sine() { x1 = std::sin(t) * 100; }
#endif

#if defined(FORM_long_double_constant)
// A long double is the working format on some hosts only.
void long_double_constant() { x1 = 2.5L * t; }
#endif
