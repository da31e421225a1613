#include "Tools/LegacyHookSim/Parsing/JsonFields.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <sstream>

#include "Tools/LegacyHookSim/BadInput.h"
#include "Tools/LegacyHookSim/HexText.h"

namespace lhs {
namespace {

std::string RangeReason(uint64_t max) {
  return "out of range: at most " + HexText(max) + " (" + std::to_string(max) + ")";
}

// The deepest a scenario goes is five levels (machine.pci[i].bars,
// machine.legacyBios.faults[i]); a few more are left to the readers, whose
// type refusals name the key. Anything deeper is no scenario, and is
// refused as the parser reaches it, before its levels cost memory.
constexpr size_t kMaxDepth = 8;

// Parse errors and numbers out of a double's range (out_of_range 406). The
// library's message starts with its own exception tag; the rest says where.
[[noreturn]] void RefuseMalformed(const std::exception &error) {
  std::string reason = error.what();
  if (const size_t tagEnd = reason.find("] "); tagEnd != std::string::npos)
    reason.erase(0, tagEnd + 2);
  throw BadInput("malformed JSON: " + reason);
}

// Reads the text once as events, before any value is built: refuses a key
// given twice and values nested too deep as the reading reaches them, and
// the text's syntax errors where they stand. Each level keeps only its own
// key or element count: the key path is put together only for a refusal,
// so that memory grows with the depth, not its square. (The library's
// parser with a callback does the same checks on the way, but looks
// through the whole enclosing array after every object it ends: a
// scenario of n records cost n squared.)
class StructureCheck : public nlohmann::json_sax<Json> {
public:
  bool null() override { return CountElement(); }
  bool boolean(bool) override { return CountElement(); }
  bool number_integer(number_integer_t) override { return CountElement(); }
  bool number_unsigned(number_unsigned_t) override { return CountElement(); }
  bool number_float(number_float_t, const string_t &) override { return CountElement(); }
  bool string(string_t &) override { return CountElement(); }
  bool binary(binary_t &) override { return CountElement(); }
  bool start_object(std::size_t) override { return Open(false); }
  bool start_array(std::size_t) override { return Open(true); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool key(string_t &key) override {
    Frame &frame = frames_.back();
    frame.key = key;
    if (!frame.keys.insert(frame.key).second)
      Refuse(PathThrough(frames_.size() - 1), "key \"" + frame.key + "\" appears twice");
    return true;
  }
  bool parse_error(std::size_t, const std::string &,
                   const nlohmann::detail::exception &error) override {
    RefuseMalformed(error);
  }

private:
  struct Frame {
    bool array = false;
    size_t elements = 0; // of an array, so far
    std::string key;     // of an object, the one being read
    std::set<std::string> keys;
  };

  bool Open(bool array) {
    if (frames_.size() >= kMaxDepth)
      Refuse(PathThrough(frames_.size()),
             "nested deeper than " + std::to_string(kMaxDepth) + " levels; no scenario is");
    frames_.push_back({array, 0, {}, {}});
    return true;
  }

  bool Close() {
    frames_.pop_back();
    return CountElement();
  }

  // The path of the value being read inside the first `levels` open
  // values, in the form the readers use.
  std::string PathThrough(size_t levels) const {
    std::string path;
    for (size_t i = 0; i < levels; ++i) {
      const Frame &frame = frames_[i];
      if (frame.array)
        path += "[" + std::to_string(frame.elements) + "]";
      else
        path += (path.empty() ? "" : ".") + frame.key;
    }
    return path;
  }

  bool CountElement() {
    if (!frames_.empty() && frames_.back().array)
      ++frames_.back().elements;
    return true;
  }

  std::vector<Frame> frames_;
};

std::optional<uint64_t> ParseHex(std::string_view digits) {
  if (digits.empty() || digits.size() > 16)
    return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return std::nullopt;
    const int digit = std::isdigit(static_cast<unsigned char>(c))
                          ? c - '0'
                          : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    value = value * 16 + static_cast<uint64_t>(digit);
  }
  return value;
}

bool IsHexNumberText(std::string_view text) {
  return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

uint64_t ReadHexString(const std::string &text, const std::string &path, uint64_t max) {
  if (!IsHexNumberText(text))
    Refuse(path,
           "expected a number, an integer or a string \"0x\" and hex digits, got \"" + text + "\"");
  std::string_view digits = std::string_view(text).substr(2);
  bool allHex = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  });
  if (!allHex)
    Refuse(path, "\"" + text + "\" is not \"0x\" followed by hex digits");
  // Leading zeros do not count against the 64 bits.
  const size_t first = digits.find_first_not_of('0');
  digits = first == std::string_view::npos ? std::string_view("0") : digits.substr(first);
  std::optional<uint64_t> value = ParseHex(digits);
  if (!value)
    Refuse(path, "\"" + text + "\" does not fit in 64 bits");
  if (*value > max)
    Refuse(path, RangeReason(max));
  return *value;
}

} // namespace

Json ParseJsonText(std::string_view text) {
  StructureCheck check;
  Json::sax_parse(text, &check);
  // The text is well formed and passed the checks: built without a callback.
  try {
    return Json::parse(text);
  } catch (const Json::exception &error) {
    RefuseMalformed(error);
  }
}

std::string Shown(const Json &value) {
  if (value.is_structured())
    return TypeName(value);
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Refuse(const std::string &path, const std::string &reason) {
  throw BadInput(path.empty() ? reason : path + ": " + reason);
}

std::string TypeName(const Json &value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return "a boolean";
  case Json::value_t::string:
    return "a string";
  case Json::value_t::array:
    return "a list";
  case Json::value_t::object:
    return "an object";
  case Json::value_t::number_float:
    return "a non-integer number";
  default:
    return "a number";
  }
}

uint64_t ReadNumber(const Json &value, const std::string &path, uint64_t max) {
  if (value.is_number_unsigned()) {
    const uint64_t number = value.get<uint64_t>();
    if (number > max)
      Refuse(path, RangeReason(max));
    return number;
  }
  if (value.is_number_integer())
    Refuse(path, "out of range: must not be negative");
  if (value.is_number_float()) {
    // The parser turns an integer beyond 64 bits into a floating value.
    const double number = value.get<double>();
    if (std::isfinite(number) && std::floor(number) == number && std::fabs(number) >= 0x1p64)
      Refuse(path, "out of range: does not fit in 64 bits");
    Refuse(path, "expected an integer, got " + Shown(value));
  }
  if (value.is_string())
    return ReadHexString(value.get<std::string>(), path, max);
  Refuse(path, "expected a number, got " + TypeName(value));
}

uint64_t ReadNumberKey(const std::string &key, const std::string &path, uint64_t max) {
  if (IsHexNumberText(key))
    return ReadHexString(key, path, max);
  if (key.empty() ||
      !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
    Refuse(path, "key \"" + key + "\" is not a decimal or \"0x\" hex number");
  uint64_t number = 0;
  for (char c : key) {
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    if (number > (UINT64_MAX - digit) / 10)
      Refuse(path, "key \"" + key + "\" does not fit in 64 bits");
    number = number * 10 + digit;
  }
  if (number > max)
    Refuse(path, RangeReason(max));
  return number;
}

std::vector<uint8_t> ReadHexBytes(const Json &value, const std::string &path) {
  if (!value.is_string())
    Refuse(path, "expected a string of hex bytes, got " + TypeName(value));
  std::string digits;
  for (char c : value.get<std::string>()) {
    if (c == ' ' || c == '\t' || c == '\n')
      continue;
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      Refuse(path, std::string("'") + c + "' is not a hex digit");
    digits.push_back(c);
  }
  if (digits.size() % 2 != 0)
    Refuse(path, "hex bytes need two digits each");
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < digits.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(*ParseHex(std::string_view(digits).substr(i, 2))));
  return bytes;
}

ObjectReader::ObjectReader(const Json &object, std::string path)
    : object_(object), path_(std::move(path)) {
  if (!object_.is_object())
    Refuse(path_, "expected an object, got " + TypeName(object_));
}

std::string ObjectReader::PathOf(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

bool ObjectReader::Has(std::string_view key) const {
  return object_.contains(key);
}

const Json *ObjectReader::Take(std::string_view key) {
  known_.emplace_back(key);
  auto found = object_.find(key);
  return found == object_.end() ? nullptr : &*found;
}

std::optional<uint64_t> ObjectReader::Number(std::string_view key, uint64_t max) {
  const Json *value = Take(key);
  if (value == nullptr)
    return std::nullopt;
  return ReadNumber(*value, PathOf(key), max);
}

std::optional<bool> ObjectReader::Bool(std::string_view key) {
  const Json *value = Take(key);
  if (value == nullptr)
    return std::nullopt;
  if (!value->is_boolean())
    Refuse(PathOf(key), "expected true or false, got " + TypeName(*value));
  return value->get<bool>();
}

std::optional<std::string> ObjectReader::String(std::string_view key) {
  const Json *value = Take(key);
  if (value == nullptr)
    return std::nullopt;
  if (!value->is_string())
    Refuse(PathOf(key), "expected a string, got " + TypeName(*value));
  return value->get<std::string>();
}

std::optional<size_t> ObjectReader::Choice(std::string_view key,
                                           std::initializer_list<std::string_view> names) {
  std::optional<std::string> text = String(key);
  if (!text)
    return std::nullopt;
  size_t index = 0;
  std::ostringstream choices;
  for (std::string_view name : names) {
    if (name == *text)
      return index;
    choices << (index == 0 ? "" : ", ") << '"' << name << '"';
    ++index;
  }
  Refuse(PathOf(key), "\"" + *text + "\" is none of " + choices.str());
}

const Json *ObjectReader::Object(std::string_view key) {
  const Json *value = Take(key);
  if (value != nullptr && !value->is_object())
    Refuse(PathOf(key), "expected an object, got " + TypeName(*value));
  return value;
}

const Json *ObjectReader::Array(std::string_view key) {
  const Json *value = Take(key);
  if (value != nullptr && !value->is_array())
    Refuse(PathOf(key), "expected a list, got " + TypeName(*value));
  return value;
}

const Json *ObjectReader::Any(std::string_view key) {
  return Take(key);
}

void ObjectReader::RefuseUnknownKeys() const {
  for (const auto &[key, value] : object_.items()) {
    if (std::find(known_.begin(), known_.end(), key) == known_.end())
      Refuse(PathOf(key), "unknown key");
  }
}

} // namespace lhs
