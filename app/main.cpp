#include "app/Options.hpp"
#include "app/Program.hpp"

#include <sys/stat.h>

int main(int argc, char** argv) {
  // Everything the game writes (preferences, logs, caches, the embedded back
  // end's database) is the player's alone.
  ::umask(077);
  app::ParseOutcome parsed = app::ParseOptions(argc, argv);
  if (!parsed.options) return parsed.exit_code;
  return app::RunProgram(*parsed.options);
}
