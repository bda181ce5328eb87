// setupcc: the content compiler's command line (see Tool.h). Diagnostics go
// to standard error; the exit status is 1 when there was any.
#include <iostream>
#include <string>
#include <vector>

#include "content/compiler/Tool.h"

int main(int argc, char **argv) {
  setupcc::Reporter reporter;
  setupcc::RunTool(std::vector<std::string>(argv + 1, argv + argc), reporter);
  for (const setupcc::Diagnostic &diagnostic : reporter.diagnostics()) std::cerr << diagnostic.Format() << "\n";
  return reporter.HasErrors() ? 1 : 0;
}
