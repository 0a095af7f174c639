/*
 * Keeps the notification art inside the program as SVG text and writes it out as files under the
 * data folder. InstallIcons takes the icon names from the packaged rules catalogue, looks each one
 * up in the built-in table and brings its file up to date. Its result reads the other way round
 * from a success flag: an empty optional means every icon is in place, and a string says what went
 * wrong.
 */
#include "notifications/NotificationIcons.hpp"

#include <fstream>
#include <map>
#include <sstream>

#include "base/notificationrules/NotificationRules.hpp"

namespace notifications {

namespace {

// Our own art, as small vector images every desktop notification service reads.
const std::map<std::string, std::string>& Icons() {
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid.
  static const std::map<std::string, std::string> icons{
      {"brightpip_small",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">)svg"
       R"svg(<rect x="10" y="4" width="44" height="56" rx="6" fill="#fff" stroke="#1b5e20" stroke-width="3"/>)svg"
       R"svg(<path d="M32 14c-8 10-16 14-16 22a8 8 0 0 0 13 6l-3 8h12l-3-8a8 8 0 0 0 13-6c0-8-8-12-16-22z" fill="#111"/>)svg"
       R"svg(</svg>)svg"},
      {"brightpip_large",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">)svg"
       R"svg(<rect width="128" height="128" rx="20" fill="#1b5e20"/>)svg"
       R"svg(<g stroke="#333" stroke-width="2"><rect x="22" y="30" width="44" height="62" rx="5" fill="#fff" transform="rotate(-14 44 61)"/>)svg"
       R"svg(<rect x="42" y="26" width="44" height="62" rx="5" fill="#fff"/>)svg"
       R"svg(<rect x="62" y="30" width="44" height="62" rx="5" fill="#fff" transform="rotate(14 84 61)"/></g>)svg"
       R"svg(<path d="M84 44c-5 6-10 9-10 14a5 5 0 0 0 8 4l-2 6h8l-2-6a5 5 0 0 0 8-4c0-5-5-8-10-14z" fill="#c62828"/>)svg"
       R"svg(</svg>)svg"},
      {"brightpip_coin",
       R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 128 128">)svg"
       R"svg(<circle cx="64" cy="64" r="58" fill="#f9a825" stroke="#e65100" stroke-width="6"/>)svg"
       R"svg(<circle cx="64" cy="64" r="42" fill="none" stroke="#fff3c4" stroke-width="4"/>)svg"
       R"svg(<text x="64" y="84" font-family="DejaVu Sans" font-size="56" font-weight="bold" text-anchor="middle" fill="#fff">S</text>)svg"
       R"svg(</svg>)svg"},
  };
  return icons;
}

}  // namespace

std::optional<std::string> InstallIcons(const std::filesystem::path& dataDir) {
  const auto folder = dataDir / "notifications" / "icons";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "cannot make " + folder.string() + ": " + ec.message();
  // The first failure ends the loop. Icons handled before it stay on disk, and a later run passes
  // over them as already current.
  for (const auto& name : Ostrel::Notifications::rules::Packaged().icons) {
    auto it = Icons().find(name);
    // A name added to the catalogue needs an entry of the same spelling in Icons(), or
    // installation stops here.
    if (it == Icons().end()) return "no art for the icon " + name;
    const auto path = folder / (name + ".svg");
    std::ifstream in(path, std::ios::binary);
    std::stringstream current;
    if (in) current << in.rdbuf();
    // A file that already holds the same bytes is left alone; a missing, empty or outdated one
    // falls through and is rewritten whole.
    if (in && current.str() == it->second) continue;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << it->second;
    if (!out) return "cannot write " + path.string();
  }
  return std::nullopt;
}

}  // namespace notifications
