/*
 * Plain records for the wallet's settings, each described to Boost.Describe so that generic code
 * can walk its members by name. Most wrappers hold one optional section, while QualifierWrapper
 * keeps its fields and their defaults directly.
 */
#pragma once
// The wallet's sections of the game settings document, each read from its
// own top-level key; absent keys keep these defaults.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <boost/describe/class.hpp>
#include <boost/describe/enum.hpp>

namespace Ostrel::Wallet {

// ReminderConfig::type carries these numbers as a plain int, so renumbering an entry changes the
// meaning of settings already written.
enum class ThresholdType { OnWinCount = 0, OnValuePassed = 1 };

struct ReminderText {
    std::string title;
    std::string subtitle;
};
// Reflection sees just the members listed here, so a field added to the struct has to be added to
// its list too; the same holds for the descriptions below.
BOOST_DESCRIBE_STRUCT(ReminderText, (), (title, subtitle))

struct ReminderConfig {
    int type = 0;  // a ThresholdType; other values never match
    int threshold = 0;
    std::string displayId;
    bool showImmediate = false;
};
BOOST_DESCRIBE_STRUCT(ReminderConfig, (), (type, threshold, displayId, showImmediate))

struct ToastReminderSettings {
    static constexpr const char* kWinCountKey = "WalletWinCount";

    std::vector<ReminderConfig> displayConfigs;
    std::map<std::string, ReminderText> displayText;
};
BOOST_DESCRIBE_STRUCT(ToastReminderSettings, (), (displayConfigs, displayText))

struct ToastSettingsWrapper {
    // Empty when the section is absent, which stays distinct from a section that is present but
    // lists no reminders.
    std::optional<ToastReminderSettings> walletToastSettings;
};
BOOST_DESCRIBE_STRUCT(ToastSettingsWrapper, (), (walletToastSettings))

struct ZebedeeLink {
    std::optional<std::string> zebedeeDownloadLink;
};
BOOST_DESCRIBE_STRUCT(ZebedeeLink, (), (zebedeeDownloadLink))

struct LightningLinks {
    std::string android;
    std::string ios;
};
BOOST_DESCRIBE_STRUCT(LightningLinks, (), (android, ios))

struct LightningLink {
    std::optional<LightningLinks> lightningDownloadLink;
};
BOOST_DESCRIBE_STRUCT(LightningLink, (), (lightningDownloadLink))

struct QualifierWrapper {
    bool overrideConfigQualifier = false;
    std::string walletQualifier;
    std::string walletHTTPQualifier;
};
BOOST_DESCRIBE_STRUCT(QualifierWrapper, (), (overrideConfigQualifier, walletQualifier, walletHTTPQualifier))

struct WalletURLS {
    std::string NFTMarketplace;
    std::string Discord;
    std::string Terms;
    std::string Privacy;
};
BOOST_DESCRIBE_STRUCT(WalletURLS, (), (NFTMarketplace, Discord, Terms, Privacy))

struct WalletURLSettings {
    std::optional<WalletURLS> WalletURLs;
};
BOOST_DESCRIBE_STRUCT(WalletURLSettings, (), (WalletURLs))

}  // namespace Ostrel::Wallet
