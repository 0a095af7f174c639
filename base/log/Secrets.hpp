#pragma once
// Masks credentials in a text before it is logged: the values of JSON keys,
// escaped JSON keys, "Name: value" header lines and name=value pairs whose
// name marks a secret become "***".
//
// A name marks a secret (case-insensitive) when it contains "secret",
// "password" or "passwd", ends with "token", or is one of Authorization,
// AccessKeyId, AccessKey, Credential, X-Amz-Credential, X-Amz-Signature,
// Signature, ApiKey, Api_Key, X-Api-Key.

#include <string>
#include <string_view>

namespace engine::log {

bool IsSecretName(std::string_view name);
std::string MaskSecrets(std::string_view text);

}  // namespace engine::log
