#pragma once
// Operator commands of the analytics data, on a data folder (also while a
// server runs on it):
//   push     queues a push message for a player; the app receives it at its
//            next start or connectivity check (prints the messageGUID)
//   crashes  the crash signatures, most reports first, with their counts

#include <cstdio>
#include <filesystem>
#include <string>

namespace server {

struct AnalyticsCommand {
    enum class Action { Push, Crashes } action = Action::Crashes;
    std::filesystem::path dataDir;
    std::string database;  // postgresql://...: that database instead of the folder's
    std::string uid;
    std::string guid;  // empty: a fresh one
    std::string title;
    std::string body;
    int limit = 50;
};

// Exit status: 0 done, 1 refused or failed.
int RunAnalyticsCommand(const AnalyticsCommand& command, std::FILE* out, std::FILE* err);

}  // namespace server
