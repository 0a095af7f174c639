#pragma once
// Read-only calls to ERC-721 contracts through an Ethereum node's JSON-RPC
// (eth_call over HTTP). Every call has a short time-out; a node that is down,
// slow or answering nonsense is an error, never a guess.

#include "server/Result.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server::wallet {

// Token ids are 256-bit: kept as 64 hex digits, shown in decimal.
std::optional<std::string> TokenWordOfDecimal(const std::string& decimal);  // nullopt: not a uint256
std::string DecimalOfWord(const std::string& hex64);

class ChainClient {
public:
    ChainClient(std::string nodeUrl, std::chrono::milliseconds timeout);

    Result<std::uint64_t> BalanceOf(const std::string& contract, const std::string& owner) const;
    // The owner (lower case) of a token; "" when the token does not exist (the call reverts).
    Result<std::string> OwnerOf(const std::string& contract, const std::string& tokenWord) const;
    Result<std::string> TokenOfOwnerByIndex(const std::string& contract, const std::string& owner,
                                            std::uint64_t index) const;

private:
    struct CallOutcome {
        bool reverted = false;
        std::string data;  // bytes returned
    };
    Result<CallOutcome> Call(const std::string& contract, const std::string& dataHex) const;

    std::string origin_;  // scheme://host[:port]
    std::string path_;
    std::chrono::milliseconds timeout_;
};

}  // namespace server::wallet
