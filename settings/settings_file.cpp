/*
 * Keeps the settings record in one file whose texts and option bytes are scrambled under a key per
 * item. Encoding and decoding must walk the items in the same order, since nothing in the bytes
 * names a field. Saving takes the data folder's lock, encodes the record and replaces the file; a
 * partial update also loads the file under that lock and lays the chosen fields over it. Decoding
 * changes the caller's record in place, so what it held beforehand remains in the fields a short
 * file lacks.
 */
#include "settings/settings_file.h"

#include <cerrno>
#include <ctime>

#include "base/little_endian.h"
#include "platform/system_reason.h"
#include "settings/text_field.h"
#include "store/data_file.h"
#include "store/data_lock.h"

#ifndef OVR_KEY_MASK
#define OVR_KEY_MASK 0x5A3C96E1u
#endif
#ifndef OVR_SCRAMBLE_MODULUS
#define OVR_SCRAMBLE_MODULUS 251
#endif

namespace {

// Both values are part of the file format: a build with others cannot read back the items this one
// writes.
constexpr uint32_t KeyMask = OVR_KEY_MASK;
constexpr int32_t ScrambleModulus = OVR_SCRAMBLE_MODULUS;
static_assert(ScrambleModulus > 0, "the scramble modulus must be positive");

// No settings file of ours comes near this; anything longer is not read.
constexpr std::size_t kMaxSettingsFileBytes = 64 * 1024;

// A small generator of 15-bit values; the reader never depends on how keys were drawn.
class KeyGenerator {
  public:
    explicit KeyGenerator(uint32_t seed) : m_state(seed) {}
    uint32_t Next15() {
        // Unsigned arithmetic wraps, as intended. Seed 0 makes the state 2531011, whose bits 16 to
        // 30 are 38, the first value returned.
        m_state = m_state * 214013u + 2531011u;
        return (m_state >> 16) & 0x7FFF;
    }
    uint32_t NextKey() {
        // Separate statements fix which draw becomes the high half; within one expression the
        // order of the two calls would be unspecified.
        uint32_t r1 = Next15();
        uint32_t r2 = Next15();
        return (r1 << 16) | r2;
    }

  private:
    uint32_t m_state;
};

int32_t WorkingKey(uint32_t stored) { return static_cast<int32_t>(stored ^ KeyMask); }

uint8_t ScrambleByte(uint8_t byte, uint32_t index, int32_t key) {
    // The sum wraps as a signed 32-bit value; the remainder keeps the sum's sign.
    int32_t sum = static_cast<int32_t>(index + static_cast<uint32_t>(key));
    // With modulus 251, index 1 and key -3 sum to -2, and the remainder -2 gives the mask 0xFE; an
    // unsigned sum would give another. XOR undoes itself, so one function scrambles and
    // unscrambles.
    int32_t r = sum % ScrambleModulus;
    return byte ^ static_cast<uint8_t>(static_cast<uint32_t>(r) & 0xFF);
}

void PutU32(std::string& out, uint32_t v) { PutLittleEndian(out, v, 4); }

void PutTextItem(std::string& out, KeyGenerator& gen, std::string_view text) {
    uint32_t stored = gen.NextKey();
    int32_t key = WorkingKey(stored);
    PutU32(out, stored);
    // The length is masked with the working key: under key 5 a length of 3 is stored as 6, and 6
    // XOR 5 gives 3 back.
    PutU32(out, static_cast<uint32_t>(text.size()) ^ static_cast<uint32_t>(key));
    for (uint32_t i = 0; i < text.size(); ++i)
        out.push_back(static_cast<char>(ScrambleByte(static_cast<uint8_t>(text[i]), i, key)));
}

// Reads the file front to back; every read says whether the bytes were there.
class Reader {
  public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}
    bool AtEnd() const { return m_pos == m_bytes.size(); }
    bool U32(uint32_t& v) {
        if (m_bytes.size() - m_pos < 4) return false;
        v = static_cast<uint32_t>(GetLittleEndian(m_bytes.data() + m_pos, 4));
        m_pos += 4;
        return true;
    }
    bool Bytes(std::size_t n, std::string_view& out) {
        // m_pos never passes the end, so the subtraction cannot wrap, whereas m_pos + n could for
        // a large n. A failed read leaves the position where it was.
        if (m_bytes.size() - m_pos < n) return false;
        out = m_bytes.substr(m_pos, n);
        m_pos += n;
        return true;
    }

  private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

// Decodes one text item into `field`; false (field untouched) when the file ends inside it.
bool ReadTextItem(Reader& in, char* field, std::size_t width) {
    uint32_t stored, masked;
    if (!in.U32(stored) || !in.U32(masked)) return false;
    int32_t key = WorkingKey(stored);
    // The length comes from the file and may be anything: zero or less counts as an empty text,
    // and one beyond the rest of the file fails in Bytes before the text is sized.
    int32_t n = static_cast<int32_t>(masked ^ static_cast<uint32_t>(key));
    std::string text;
    if (n > 0) {
        std::string_view raw;
        if (!in.Bytes(static_cast<std::size_t>(n), raw)) return false;
        text.resize(raw.size());
        for (uint32_t i = 0; i < raw.size(); ++i)
            text[i] = static_cast<char>(ScrambleByte(static_cast<uint8_t>(raw[i]), i, key));
    }
    SetTextField(field, width, text);
    return true;
}

}  // namespace

std::string EncodeSettings(const ExportSettings& s, uint32_t seed) {
    KeyGenerator gen(seed);
    std::string out;
    PutU32(out, s.searchSubfolders);
    PutTextItem(out, gen, TextOf(s.photoFolder));
    PutTextItem(out, gen, TextOf(s.server));
    PutTextItem(out, gen, TextOf(s.login));
    PutTextItem(out, gen, TextOf(s.password));
    PutTextItem(out, gen, TextOf(s.offersFolder));

    // The option bytes share one key and carry no length, as there are four by definition.
    // newerMonths goes out as its bit pattern, -1 as 255, and the decoder's cast turns it back.
    uint32_t stored = gen.NextKey();
    int32_t key = WorkingKey(stored);
    PutU32(out, stored);
    const uint8_t options[4] = {s.keepServerPhotos, s.multipleFolders, s.onlyNewer,
                                static_cast<uint8_t>(s.newerMonths)};
    for (uint32_t i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(ScrambleByte(options[i], i, key)));
    return out;
}

void DecodeSettings(std::string_view bytes, ExportSettings& s) {
    Reader in(bytes);
    uint32_t subfolders;
    if (!in.U32(subfolders)) return;
    s.searchSubfolders = subfolders;
    if (!ReadTextItem(in, s.photoFolder, sizeof s.photoFolder)) return;
    if (!ReadTextItem(in, s.server, sizeof s.server)) return;
    if (!ReadTextItem(in, s.login, sizeof s.login)) return;
    if (!ReadTextItem(in, s.password, sizeof s.password)) return;
    // Older files end here, or after the offers folder.
    if (in.AtEnd() || !ReadTextItem(in, s.offersFolder, sizeof s.offersFolder)) return;
    uint32_t stored;
    std::string_view raw;
    // The options change together or not at all: the record is touched only once the key and the
    // whole block were read.
    if (!in.U32(stored) || !in.Bytes(4, raw)) return;
    int32_t key = WorkingKey(stored);
    uint8_t options[4];
    for (uint32_t i = 0; i < 4; ++i)
        options[i] = ScrambleByte(static_cast<uint8_t>(raw[i]), i, key);
    s.keepServerPhotos = options[0];
    s.multipleFolders = options[1];
    s.onlyNewer = options[2];
    s.newerMonths = static_cast<int8_t>(options[3]);
}

bool LoadSettings(ExportSettings& settings) {
    std::optional<std::string> bytes =
        ReadWholeFile(DataFilePath(kSettingsFileName), kMaxSettingsFileBytes);
    if (!bytes) return false;
    DecodeSettings(*bytes, settings);
    return true;
}

namespace {

// Another copy's export holds the data folder: a short wait, then give up rather than freeze
// the window for the length of an export.
std::unique_ptr<DataFolderLock> SaveLock(std::string* why) {
    std::string lockProblem;
    auto lock = DataFolderLock::Acquire(kSaveLockWaitMs, &lockProblem);
    // An empty lockProblem is taken to mean that another copy holds the lock; the null pointer
    // returned tells the caller to give up.
    if (!lock && why)
        *why = lockProblem.empty() ? "eksport wykonuje właśnie inna kopia programu" : lockProblem;
    return lock;
}

// Writes the file; the caller holds the lock.
bool Write(const ExportSettings& settings, std::string* why) {
    std::string bytes = EncodeSettings(settings, static_cast<uint32_t>(std::time(nullptr)));
    const std::string path = DataFilePath(kSettingsFileName);
    if (WriteFileAtomically(path, bytes, DataFileMode())) return true;
    if (why) *why = path + ": " + SystemReason(errno);
    return false;
}

template <std::size_t N>
bool SameText(const char (&a)[N], const char (&b)[N]) {
    return TextOf(a) == TextOf(b);
}

}  // namespace

bool SaveSettings(const ExportSettings& settings, std::string* why) {
    auto lock = SaveLock(why);
    // The lock lives until this function returns, so it covers the whole write.
    return lock && Write(settings, why);
}

unsigned ChangedSettingsFields(const ExportSettings& before, const ExportSettings& after) {
    unsigned fields = 0;
    // The result is a bit mask: a new photoFolder and a new newerMonths give 1 | 64 = 65.
    if (!SameText(before.photoFolder, after.photoFolder)) fields |= kFieldPhotoFolder;
    if (before.searchSubfolders != after.searchSubfolders) fields |= kFieldSubfolders;
    if (!SameText(before.server, after.server)) fields |= kFieldServer;
    if (!SameText(before.login, after.login)) fields |= kFieldLogin;
    if (!SameText(before.password, after.password)) fields |= kFieldPassword;
    if (!SameText(before.offersFolder, after.offersFolder)) fields |= kFieldOffersFolder;
    if (before.keepServerPhotos != after.keepServerPhotos ||
        before.multipleFolders != after.multipleFolders || before.onlyNewer != after.onlyNewer ||
        before.newerMonths != after.newerMonths)
        fields |= kFieldOptions;
    return fields;
}

bool UpdateSettings(const ExportSettings& settings, unsigned fields, std::string* why,
                    ExportSettings* saved) {
    auto lock = SaveLock(why);
    if (!lock) return false;
    ExportSettings s;
    // Defaults go in before the load because s starts uninitialised and decoding leaves alone what
    // a short file lacks.
    SetDefaults(s);
    LoadSettings(s);
    if (fields & kFieldPhotoFolder) SetTextField(s.photoFolder, TextOf(settings.photoFolder));
    if (fields & kFieldSubfolders) s.searchSubfolders = settings.searchSubfolders;
    if (fields & kFieldServer) SetTextField(s.server, TextOf(settings.server));
    if (fields & kFieldLogin) SetTextField(s.login, TextOf(settings.login));
    if (fields & kFieldPassword) SetTextField(s.password, TextOf(settings.password));
    if (fields & kFieldOffersFolder) SetTextField(s.offersFolder, TextOf(settings.offersFolder));
    if (fields & kFieldOptions) {
        s.keepServerPhotos = settings.keepServerPhotos;
        s.multipleFolders = settings.multipleFolders;
        s.onlyNewer = settings.onlyNewer;
        s.newerMonths = settings.newerMonths;
    }
    if (!Write(s, why)) return false;
    // Copied only after a successful write and after the last use of `settings`, so `saved` may
    // point to that same record.
    if (saved) CopySettings(*saved, s);
    return true;
}
