/* The y stored under (a, b), or TABLEAU2C_FILL_VALUE for a key without one. */
int cell(int a, int b);
