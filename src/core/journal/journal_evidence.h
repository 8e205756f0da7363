#pragma once

#include <cstdint>
#include <string>

#include "journal/journal_format.h"
#include "state/update_session.h"

namespace kr29 {

// A record is strong enough to write an instrument only while it is this recent: an
// instrument erased here and pulled out comes back within hours, while a record of days ago
// has more likely been overtaken by an update the journal never saw.
inline constexpr std::int64_t StrongRecordSeconds = std::int64_t{24} * 3600;

// What `latest`, the journal's latest line of an instrument that now says complete, says
// about it, read on the computer `host` at `now` (seconds since 1970, UTC). Only a record of
// this computer's, of the last day, closed short of success and without a confirmed 0x88 mark
// has it marked; one closed by success or after the mark leaves it alone; anything weaker
// (never closed, another computer or an older version, too old, dated ahead) only asks.
ReloadWord WeighRecord(const JournalRecord& latest, const std::string& host, std::int64_t now);

}  // namespace kr29
