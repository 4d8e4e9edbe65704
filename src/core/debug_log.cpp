/*
 * Filters debug lines by level before a subclass's WriteLine gets them, and converts a log item to
 * its stream form and back. Saving and loading must handle the fields in the same order. The
 * action travels as its text, and an unknown text ends the load with an EDeveloper.
 */
#include "core/debug_log.hpp"

#include "core/exceptions.hpp"
#include "core/text_routines.hpp"

namespace vor {

void TcDebugLogWriter::Initialize(std::string_view aComputer, std::string_view aApplication, int32_t aLevel,
                                  std::string_view aUser) {
    fComputer = aComputer;
    fApplication = aApplication;
    fLevel = aLevel;
    fUser = aUser;
}

void TcDebugLogWriter::Write(std::string_view aStr, int32_t aLevel) {
    // With fLevel 2, lines of level 1 and 2 pass and a line of level 3 is dropped.
    if (aLevel <= fLevel) WriteLine(aStr, aLevel);
}

TcClassOverride<TcDebugLogWriter>& DebugLogWriterClass() {
    static TcClassOverride<TcDebugLogWriter> sClass;
    return sClass;
}

namespace {

// Indexed by the value of TLogItemAction, so the order must follow the enum: liaEdit is 2 and
// gives "E".
constexpr const char* kActionTexts[] = {"", "I", "E", "D", "X"};

} // namespace

TcLogItem::TcLogItem() : DateTime(Now()) {}

const char* TcLogItem::GetActionStr() const noexcept {
    return kActionTexts[static_cast<size_t>(Action)];
}

void TcLogItem::SetActionStr(std::string_view aStr) {
    for (size_t i = 0; i < std::size(kActionTexts); ++i) {
        if (aStr == kActionTexts[i]) {
            Action = static_cast<TLogItemAction>(i);
            return;
        }
    }
    RaiseDeveloperErrorFmt("Action %s not found.", {aStr});
}

void TcLogItem::SaveToStream(TStream& aStream) const {
    aStream.WriteDouble(DateTime);
    aStream.WriteInt32(UserID);
    aStream.WriteInt32(TableID);
    WriteStringToStream(aStream, GetActionStr());
    WriteStringToStream(aStream, KeyValue);
    aStream.WriteInt32(ViewID);
    WriteStringlistToStream(aStream, Info);
}

void TcLogItem::LoadFromStream(TStream& aStream) {
    // Filled aside and moved in at the end, so an exception from a read or from SetActionStr comes
    // before this item changes.
    TcLogItem read;
    read.DateTime = aStream.ReadDouble();
    read.UserID = aStream.ReadInt32();
    read.TableID = aStream.ReadInt32();
    read.SetActionStr(ReadStringFromStream(aStream, 0));
    read.KeyValue = ReadStringFromStream(aStream, 0);
    read.ViewID = aStream.ReadInt32();
    ReadStringlistFromStream(aStream, read.Info);
    *this = std::move(read);
}

} // namespace vor
