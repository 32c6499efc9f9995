/* SSE2 evaluates double in double (FLT_EVAL_METHOD 0): nothing to narrow. */
#define math_narrow_eval(x) (x)
