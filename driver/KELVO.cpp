// kelvo: genetic distances with standard errors from restriction-site or
// restriction-fragment data, UPGMA and neighbor-joining trees of the samples,
// and a bootstrap test of every branch over the restriction enzymes.
#include "driver/KELVORUN.hpp"

int main(int argc, char** argv) { return kelvo_run(argc, argv); }
