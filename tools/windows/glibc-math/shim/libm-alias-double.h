/* Aliases are for the C library's own exports: none here. */
