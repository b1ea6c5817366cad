/*
 * Keeps one Logger per key and hands out entries that carry their formatted prefix as a field.
 * PrefixHook moves that field into the message when a record is written. Entries for the same key
 * share the logger, so SetLevel also affects those handed out earlier. One mutex guards both maps.
 */
#include "logging/logger_manager.h"

#include <mutex>

#include "logging/eventlog.h"
#include "util/config.h"

namespace logging {

void to_json(util::Json& j, const LoggerInfo& info) {
  j = util::Json::object();
  j["key"] = info.Key;
  j["prefix"] = util::JsonArray(info.Prefix);
  j["level"] = info.Level;
  j["prefixes"] = util::JsonArray(info.Prefixes);
}

LoggerManager& LoggerManager::GetInstance() {
  // Never deleted, so it can still be used while static objects are being destroyed at exit.
  static auto* manager = new LoggerManager();
  return *manager;
}

std::string FormatPrefixWithIcons(const std::vector<std::string>& parts) {
  if (parts.empty()) return "";
  std::string out = "⚡" + parts[0];
  if (parts.size() > 1) {
    out += " 👤";
    for (size_t i = 1; i < parts.size(); ++i) {
      if (i > 1) out += " ";
      out += parts[i];
    }
  }
  return out;
}

Entry LoggerManager::GetLogger(const std::string& key, std::vector<std::string> prefixes) {
  std::unique_lock lock(mu_);
  // The configuration keeps the prefixes of the latest call only, while the logger's set gathers
  // every prefix string used so far.
  configs_[key] = LoggerConfig{key, prefixes};
  auto it = loggers_.find(key);
  if (it == loggers_.end()) {
    LoggerOptions options;
    // Read only when the key's logger is created; later calls leave its level alone.
    options.level = util::GetConfig().Debug ? Level::kDebug : Level::kInfo;
    auto logger = std::make_shared<Logger>(options);
    // Hooks run in this order, so BlockHook gets the message with the prefix already in front.
    logger->AddHook(std::make_shared<PrefixHook>());
    logger->AddHook(std::make_shared<eventlog::BlockHook>());
    it = loggers_.emplace(key, ModuleLogger{std::move(logger), {}}).first;
  }
  std::vector<std::string> parts{key};
  parts.insert(parts.end(), prefixes.begin(), prefixes.end());
  std::string prefix = FormatPrefixWithIcons(parts);
  it->second.prefixes.insert(prefix);
  return Entry(it->second.logger).WithField(kPrefixField, prefix);
}

util::Status LoggerManager::SetLevel(const std::string& key, std::string_view level) {
  std::unique_lock lock(mu_);
  auto it = loggers_.find(key);
  if (it == loggers_.end() || !configs_.contains(key)) return util::Fail("logger " + key + " not found");
  // A level that does not parse returns here, with the logger unchanged.
  auto parsed = ParseLevel(level);
  if (!parsed) return util::Fail(parsed.error());
  it->second.logger->SetLevel(*parsed);
  return util::Ok();
}

std::vector<LoggerInfo> LoggerManager::GetAllLoggerInfos() const {
  std::shared_lock lock(mu_);
  std::vector<LoggerInfo> out;
  for (const auto& [key, config] : configs_) {
    auto it = loggers_.find(key);
    if (it == loggers_.end()) continue;
    out.push_back(LoggerInfo{key,
                             config.Prefix,
                             std::string(LevelName(it->second.logger->level())),
                             {it->second.prefixes.begin(), it->second.prefixes.end()}});
  }
  return out;
}

void PrefixHook::Fire(Record& record) {
  if (const logging::Field* field = record.Find(kPrefixField)) {
    if (const auto* text = std::get_if<std::string>(&field->value); text != nullptr && !text->empty()) {
      record.message = *text + ": " + record.message;
    }
  }
  // Removal comes last because `text` points into the field. It also happens for an empty or
  // non-text prefix, so the field is not printed again as "prefix=...".
  record.Remove(kPrefixField);
}

}  // namespace logging
