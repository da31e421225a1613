// Typed, checked reading of one JSON object of a scenario. Each reader
// knows its key path (`machine.uart`, `records[2]`) so that every refusal
// names the key it is about, and refuses the keys nobody asked for.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace lhs {

using Json = nlohmann::json;

// A number is a JSON integer or a string "0x" and 1-16 hex digits, so that
// every 64-bit value can be written exactly; it must not exceed `max`.
uint64_t ReadNumber(const Json &value, const std::string &path, uint64_t max = UINT64_MAX);
// An object key that stands for a number: decimal or "0x" hex.
uint64_t ReadNumberKey(const std::string &key, const std::string &path, uint64_t max);
// Hex bytes, pairs of digits that may be separated by blanks: "55 AA cf".
std::vector<uint8_t> ReadHexBytes(const Json &value, const std::string &path);

// Parses a scenario's text. Refuses malformed JSON (numbers beyond a
// double's range included), values nested deeper than a scenario goes and
// an object that names one key twice, which the library would otherwise
// settle silently with the last value.
Json ParseJsonText(std::string_view text);

[[noreturn]] void Refuse(const std::string &path, const std::string &reason);
std::string TypeName(const Json &value);
// A value for a message: a scalar as written, a list or an object by its
// kind only, since its text has no bounded size.
std::string Shown(const Json &value);

class ObjectReader {
public:
  ObjectReader(const Json &object, std::string path);
  ObjectReader(const ObjectReader &) = delete;
  ObjectReader &operator=(const ObjectReader &) = delete;

  const std::string &Path() const { return path_; }
  std::string PathOf(std::string_view key) const;
  bool Has(std::string_view key) const;

  // Each getter marks its key as known; an absent key gives nullopt.
  std::optional<uint64_t> Number(std::string_view key, uint64_t max = UINT64_MAX);
  std::optional<bool> Bool(std::string_view key);
  std::optional<std::string> String(std::string_view key);
  // One of `names`; returns its index.
  std::optional<size_t> Choice(std::string_view key, std::initializer_list<std::string_view> names);
  const Json *Object(std::string_view key);
  const Json *Array(std::string_view key);
  const Json *Any(std::string_view key);

  // Refuses the first key no getter asked for. Call once all are read.
  void RefuseUnknownKeys() const;

private:
  const Json *Take(std::string_view key);

  const Json &object_;
  std::string path_;
  std::vector<std::string> known_;
};

} // namespace lhs
