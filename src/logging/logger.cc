/*
 * Turns log calls into lines on standard output or standard error. Entry::Log and the Logf family
 * meet in Entry::Emit, which checks the level and passes a Record by value to Logger::Write. Write
 * escapes the message, lets the hooks change the record, joins caller, message and fields into one
 * string and gives that to spdlog. The shared mutex guards the options, the output and the hook
 * list; the level is an atomic outside it, so level checks take no lock.
 */
#include "logging/logger.h"

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "logging/escape.h"
#include "logging/eventlog.h"

namespace logging {
namespace {
namespace logger_cc {

// Panic and fatal both become critical, so LevelFlag prints either as FATAL.
spdlog::level::level_enum ToSpd(Level level) {
  switch (level) {
    case Level::kPanic:
    case Level::kFatal:
      return spdlog::level::critical;
    case Level::kError:
      return spdlog::level::err;
    case Level::kWarning:
      return spdlog::level::warn;
    case Level::kInfo:
      return spdlog::level::info;
    case Level::kDebug:
      return spdlog::level::debug;
    case Level::kTrace:
      return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// Our level names in place of spdlog's ("fatal" for critical, "warning").
class LevelFlag : public spdlog::custom_flag_formatter {
 public:
  void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
    std::string_view name;
    switch (msg.level) {
      case spdlog::level::critical:
        name = "FATAL";
        break;
      case spdlog::level::err:
        name = "ERROR";
        break;
      case spdlog::level::warn:
        name = "WARNING";
        break;
      case spdlog::level::info:
        name = "INFO";
        break;
      case spdlog::level::debug:
        name = "DEBUG";
        break;
      default:
        name = "TRACE";
        break;
    }
    dest.append(name.data(), name.data() + name.size());
  }
  // spdlog clones the flag together with the pattern formatter that holds it, so each copy needs
  // an object of its own.
  std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<LevelFlag>(); }
};

std::shared_ptr<spdlog::logger> MakeOutput(const LoggerOptions& options) {
  spdlog::sink_ptr sink;
  auto mode = options.force_colors ? spdlog::color_mode::always : spdlog::color_mode::automatic;
  if (options.to_stdout) {
    sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
  } else {
    sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
  }
  auto formatter = std::make_unique<spdlog::pattern_formatter>();
  // The flag has to be added before set_pattern, which compiles the pattern and looks up custom
  // flags while doing so. "%^" and "%$" limit the colour to the level name.
  formatter->add_flag<LevelFlag>('*').set_pattern(options.time_layout + " %^%*%$ %v");
  sink->set_formatter(std::move(formatter));
  auto out = std::make_shared<spdlog::logger>("", sink);
  // A spdlog logger starts at info and would drop debug lines. Filtering belongs to
  // Logger::Enabled alone, so nothing is held back here.
  out->set_level(spdlog::level::trace);
  return out;
}

// The last element of the qualified function name: "app::App::Run" of
// "util::Status app::App::Run(int)".
std::string_view FunctionName(std::string_view signature) {
  // The parameter list goes first because it may hold spaces; only then is the last space the one
  // after the return type.
  size_t paren = signature.find('(');
  if (paren != std::string_view::npos) signature = signature.substr(0, paren);
  size_t space = signature.rfind(' ');
  if (space != std::string_view::npos) signature.remove_prefix(space + 1);
  size_t slash = signature.rfind('/');
  if (slash != std::string_view::npos) signature.remove_prefix(slash + 1);
  return signature;
}

}  // namespace logger_cc
}  // namespace

// Gives the first match. The pointer leads into `fields`, so it is good only until that vector
// changes.
const Field* Record::Find(std::string_view name) const {
  for (const Field& f : fields) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

void Record::Remove(std::string_view name) {
  std::erase_if(fields, [&](const Field& f) { return f.name == name; });
}

std::string FieldText(const FieldValue& value) {
  struct Visitor {
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(uint64_t v) const { return std::to_string(v); }
    // fmt writes the shortest digits that read back to the same value: 0.1 gives "0.1", where
    // std::to_string would give "0.100000".
    std::string operator()(double v) const { return fmt::format("{}", v); }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visitor{}, value);
}

Logger::Logger(LoggerOptions options)
    : level_(options.level), options_(options), out_(logger_cc::MakeOutput(options)) {}

Logger::~Logger() = default;

void Logger::AddHook(std::shared_ptr<Hook> hook) {
  std::unique_lock lock(mu_);
  hooks_.push_back(std::move(hook));
}

void Logger::SetHooks(std::vector<std::shared_ptr<Hook>> hooks) {
  std::unique_lock lock(mu_);
  hooks_ = std::move(hooks);
}

// Leaves level_ as it is, even when options.level differs; only SetLevel changes the level in
// force.
void Logger::Reconfigure(LoggerOptions options) {
  // The new output is built before the lock is taken, so writers wait only for the swap, and an
  // exception here leaves the old settings in place.
  auto out = logger_cc::MakeOutput(options);
  std::unique_lock lock(mu_);
  options_ = std::move(options);
  out_ = std::move(out);
}

LoggerOptions Logger::options() const {
  std::shared_lock lock(mu_);
  return options_;
}

namespace {
namespace logger_cc {

// A framed event escaped its own details; any other message is one line.
bool IsFramed(const Record& record) {
  // The marker counts only as a bool that is true; a text "true" under the same name does not make
  // the record framed.
  const Field* marker = record.Find(eventlog::kFormattedField);
  if (marker == nullptr) return false;
  const bool* flag = std::get_if<bool>(&marker->value);
  return flag != nullptr && *flag;
}

}  // namespace logger_cc
}  // namespace

void Logger::Write(Record record) {
  // Escaping comes before the hooks, so line feeds that a hook puts into the message stay as they
  // are.
  if (!record.escaped && !logger_cc::IsFramed(record)) record.message = EscapeControls(record.message);
  std::shared_ptr<spdlog::logger> out;
  bool report_caller;
  {
    std::shared_lock lock(mu_);
    // Hooks run under the shared lock. They must not call AddHook, SetHooks or Reconfigure on this
    // logger, which would wait for the lock this thread holds. Several threads may be in the same
    // hook at once, so any state in it needs its own protection.
    for (const auto& hook : hooks_) hook->Fire(record);
    // The copied pointer keeps this output alive if Reconfigure replaces it, so the line can be
    // built and written without the lock.
    out = out_;
    report_caller = options_.report_caller;
  }
  std::string line;
  if (report_caller) {
    line = fmt::format("[{}:{}]: ", logger_cc::FunctionName(record.where.function_name()), record.where.line());
  }
  line += record.message;
  for (const Field& f : record.fields) {
    // Names and values are escaped here whatever record.escaped says, as that flag speaks of the
    // message only. A field user with value 42 adds " user=42".
    line += " " + EscapeControls(f.name) + "=" + EscapeControls(FieldText(f.value));
  }
  // The line goes in as a finished message, not as a format string, so braces in it print
  // literally.
  out->log(logger_cc::ToSpd(record.level), line);
  // Smaller levels are more severe: error and worse reach the stream at once.
  if (record.level <= Level::kError) out->flush();
}

void Logger::Flush() {
  std::shared_lock lock(mu_);
  out_->flush();
}

Entry Entry::WithField(std::string name, FieldValue value) const {
  Entry copy = *this;
  // An older field of the same name goes first, so names stay unique and the new value stands
  // last. This must precede the move of `name` below.
  std::erase_if(copy.fields_, [&](const Field& f) { return f.name == name; });
  copy.fields_.push_back({std::move(name), std::move(value)});
  return copy;
}

void Entry::Log(Level level, std::string message, std::source_location where) const {
  Emit(level, std::move(message), where, false);
}

void Entry::Emit(Level level, std::string message, std::source_location where, bool escaped) const {
  if (logger_ && logger_->Enabled(level)) {
    logger_->Write(Record{level, std::move(message), fields_, where, escaped});
  }
  // Stands outside the check above: a fatal call ends the process even when the entry has no
  // logger or the level is switched off.
  if (level <= Level::kFatal) {
    if (logger_) logger_->Flush();
    // _exit skips the stdio flush, exit handlers and static destructors, so buffered output would
    // be lost without this.
    std::fflush(nullptr);
    _exit(1);
  }
}

}  // namespace logging
