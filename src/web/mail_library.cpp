/*
 * Sends mail through a shared library that is looked up and bound at run time. MailSendOneMessage
 * loads it on first use through LoadMailLibrary, copies the binding, converts the texts to UTF-16
 * and calls the library's entry point, turning a failure code of the newer interface into an
 * exception. gLock guards the binding and the configured folder, which the calls share. Once a
 * load has succeeded, the library stays bound.
 */
#include "web/mail_library.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "core/exceptions.hpp"

namespace vor {

namespace {

// Passed by address to the library, so the field order and the fixed 50 places are part of its
// interface.
struct TAttachments {
    int32_t Count;
    const char16_t* Names[50];
};

using TSendOneMessageCC = int32_t (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                                      const char16_t*, const char16_t*, const char16_t*, const void*);

struct TBinding {
    void* Handle = nullptr;
    int Version = 0;
    TSendOneMessageCC SendOneMessageCC = nullptr;
};

std::mutex gLock;
TBinding gBinding;
std::string gFolder;

std::string ProgramFolder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink does not terminate the text, so the returned length is what bounds it.
    if (n <= 0) return {};
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

} // namespace

void SetMailLibraryFolder(std::string aFolder) {
    std::lock_guard lock(gLock);
    // This matters only until a load succeeds; after that the folder is not looked at again.
    gFolder = std::move(aFolder);
}

void LoadMailLibrary() {
    std::lock_guard lock(gLock);
    // A failed load leaves Handle null, so the next call searches again.
    if (gBinding.Handle) return;
    std::vector<std::string> folders;
    // A relative folder is ignored, as it would depend on the current directory.
    if (!gFolder.empty() && gFolder[0] == '/') folders.push_back(gFolder);
    std::string own = ProgramFolder();
    if (!own.empty()) folders.push_back(own);
    void* handle = nullptr;
    // The first name is tried in both folders before the second name is tried at all. A file that
    // is readable but does not load is passed over like a missing one.
    for (const char* name : {"libvorlane_postwick.so", "libpostwick.so"}) {
        for (const auto& folder : folders) {
            std::string path = folder + "/" + name;
            if (access(path.c_str(), R_OK) == 0 && (handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)))
                break;
        }
        if (handle) break;
    }
    if (!handle) throw Exception("Unable to load Postwick.dll");
    TBinding binding;
    binding.Handle = handle;
    auto version = reinterpret_cast<int32_t (*)()>(dlsym(handle, "Version"));
    // A library without a Version entry counts as version 1, which selects the older way of
    // passing attachments.
    binding.Version = version ? version() : 1;
    // Each listed entry must be present, though only SendOneMessageCC is kept; one missing name
    // closes the library again and fails the load.
    for (const char* name : {"LoadSettings", "InitSMTP", "DoneSMTP", "SendMessage", "SendOneMessage",
                             "SendOneMessageCC", "SendOneMessageSupressRepeat"}) {
        void* entry = dlsym(handle, name);
        if (!entry) {
            dlclose(handle);
            std::string shown = std::string(name) == "SendOneMessageSupressRepeat"
                                    ? "PostwickSendOneMessageSupressRepeat"
                                    : std::string(name);
            throw Exception("Unable to load " + shown + " from Postwick");
        }
        if (std::string(name) == "SendOneMessageCC")
            binding.SendOneMessageCC = reinterpret_cast<TSendOneMessageCC>(entry);
    }
    // The shared binding is set last, so a load that throws never leaves a half-filled one behind.
    gBinding = binding;
}

int MailLibraryVersion() {
    std::lock_guard lock(gLock);
    // Reads 0 until a load has succeeded.
    return gBinding.Version;
}

void MailSendOneMessage(std::string_view aFrom, std::string_view aOrganization, std::string_view aTo,
                        std::string_view aCC, std::string_view aBCC, std::string_view aSubject,
                        std::string_view aMessage, const TStringList* aAttachments) {
    // This must come before the guard below: it takes gLock itself, and a std::mutex cannot be
    // locked twice by one thread.
    LoadMailLibrary();
    TBinding binding;
    {
        std::lock_guard lock(gLock);
        // Working on a copy lets the send run without the lock, so a slow mail does not hold up
        // other callers.
        binding = gBinding;
    }
    auto text = [](std::string_view s) { return Utf8ToUtf16(s); };
    std::u16string from = text(aFrom), organization = text(aOrganization), to = text(aTo), cc = text(aCC),
                   bcc = text(aBCC), subject = text(aSubject), message = text(aMessage);
    // Version 1 takes the string list itself as its last argument; other versions take a
    // TAttachments record.
    if (binding.Version == 1) {
        binding.SendOneMessageCC(from.c_str(), organization.c_str(), to.c_str(), cc.c_str(), bcc.c_str(),
                                 subject.c_str(), message.c_str(), aAttachments);
        return;
    }
    int count = aAttachments ? aAttachments->Count() : 0;
    // Checked before the record is filled, as Names has no 51st place.
    if (count > 50) throw Exception("Too many attachments");
    std::vector<std::u16string> names;
    TAttachments record{};
    record.Count = count;
    for (int i = 0; i < count; ++i)
        names.push_back(text((*aAttachments)[i]));
    // The pointers are taken in a second loop, once names has stopped growing. While it grows, its
    // strings may move, and short ones carry their characters with them, leaving earlier pointers
    // invalid.
    for (int i = 0; i < count; ++i)
        record.Names[i] = names[static_cast<size_t>(i)].c_str();
    // a mail that was not sent is not reported as sent
    const int32_t result =
        binding.SendOneMessageCC(from.c_str(), organization.c_str(), to.c_str(), cc.c_str(), bcc.c_str(),
                                 subject.c_str(), message.c_str(), &record);
    if (result == kMailInvalidAddress) throw Exception("The mail was not sent: an address is not valid.");
    if (result != 0) throw Exception(Format("The mail was not sent (error %d).", {result}));
}

} // namespace vor
