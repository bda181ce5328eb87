// The figures that `make bench` prints: each measurement with the floor or
// peer it is compared with, the ratio and its budget.
#pragma once

namespace bench {

// Measures every figure (instructions under valgrind when it is there,
// processor time otherwise) and prints the table. Returns 0 whatever the
// budgets say: a missed budget is printed as missed.
int PrintFigures();

}  // namespace bench
