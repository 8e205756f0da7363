/*
 * Turns an instrument's latest journal line into one of three answers: leave it alone, mark it, or
 * ask, with a Russian sentence saying why. The checks return at the first that applies, so marking
 * is what remains once every doubt has been ruled out.
 */
#include "journal/journal_evidence.h"

#include "journal/journal_time.h"

namespace kr29 {

namespace {

// A clock set a little apart between two copies is no reason to doubt a record.
constexpr std::int64_t kClockSlackSeconds = 600;

const std::string kSucceeded = ToUtf8(UpdateSucceeded);

Text FromUtf8Ascii(const std::string& text) {
  Text out;
  for (const char c : text) {
    out += static_cast<unsigned char>(c) < 0x80 ? static_cast<char16_t>(c) : u'?';
  }
  return out;
}

ReloadWord Ask(const JournalRecord& latest, const Text& because) {
  return {ReloadVerdict::Ask, u"Прибор не помечен: по журналу его обновление " +
                                  FromUtf8Ascii(latest.Started) + u" не завершено, но " + because};
}

}  // namespace

ReloadWord WeighRecord(const JournalRecord& latest, const std::string& host, std::int64_t now) {
  if (latest.Result == kSucceeded || !latest.Marked.empty()) {
    return {};
  }
  if (!latest.Finished()) {
    return Ask(latest, u"запись не закрыта: программа остановилась, может быть, ещё до очистки");
  }
  if (latest.Host.empty() || latest.Host != host) {
    return Ask(latest, u"запись сделана на другом компьютере или прежней версией программы");
  }
  const std::optional<std::int64_t> started = UtcSeconds(latest.Started);
  if (!started || *started > now + kClockSlackSeconds) {
    return Ask(latest, u"время записи позже текущего или не читается");
  }
  // A start within the clock slack gives a negative age and passes; an age of exactly 86400
  // seconds passes too.
  if (now - *started > StrongRecordSeconds) {
    return Ask(latest, u"запись старше суток");
  }
  return {ReloadVerdict::Mark, u""};
}

}  // namespace kr29
