#include "app/Options.hpp"
#include "app/Program.hpp"

int main(int argc, char** argv) {
  app::ParseOutcome parsed = app::ParseOptions(argc, argv);
  if (!parsed.options) return parsed.exit_code;
  return app::RunProgram(*parsed.options);
}
