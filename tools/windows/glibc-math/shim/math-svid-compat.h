/* No System V error handling: only the results matter here. */
#define LIBM_SVID_COMPAT 0
