/*
 * Reads and writes preset files and the editor defaults file for the engine. Patch text may be
 * JSON, old XML, or a processor state blob, raw or base64; a KeyFilter lets only names the program
 * knows through. readPatchText turns bytes into a tree, applyPatch writes its unlocked values, and
 * loadPresetData wraps a reset to defaults and the apply in one undo step before refreshing the
 * engine. A MIDI program number picks the preset at that index in the scanned programs folder. The
 * editor defaults hold a few whole-number GUI settings and the view size, chosen by the same
 * selection on save and on load.
 */
#include "synth/engine/Presets.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <string_view>

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "core/params/ParameterGroups.h"
#include "core/params/StoredValueChecks.h"
#include "core/files/SafeRelativePath.h"
#include "core/text/Symbol.h"
#include "core/text/TextUtils.h"
#include "core/files/UserFileLocations.h"
#include "core/values/KeyFilter.h"
#include "core/values/ValueTreeJSON.h"
#include "synth/patches/OldPatchUpgrade.h"
#include "synth/patches/OldXmlPatchReader.h"
#include "synth/params/ParamLocks.h"
#include "synth/engine/ProcessorStateBlob.h"
#include "synth/engine/RodezEruvi.h"
#include "synth/engine/UndoHistory.h"

namespace kq
{

void resetToDefault(ParameterTree& tree, const Path& path)
{
    // A path without a description is left alone.
    if (!tree.findDescription(path)) return;
    tree.setFromNormalizedValue(path, getParameterDefault(tree, path));
}

void resetAllToDefaults(ParameterTree& tree)
{
    for (auto it = descriptionTreeBegin(tree.descriptions); !it.atEnd(); ++it)
        resetToDefault(tree, it.getCurrentPath());
}

} // namespace kq

namespace
{
const kq::Symbol kPresetsKind("presets");
const kq::Symbol kDefaultsKind("defaults");
constexpr const char* kEditorDefaultsName = "rovov-defaults";

// fileExists without the throw: a failed status query answers `onError`.
bool existsOr(const kq::TextPath& path, bool onError)
{
    try
    {
        // Callers pass true, so a file whose state cannot be queried is treated as existing.
        return kq::fileExists(path);
    }
    catch (...)
    {
        return onError;
    }
}

// Where the text starts after a UTF-8 byte-order mark (EF BB BF), which some editors write at
// the start of a text file.
size_t skipByteOrderMark(const char* bytes, size_t length)
{
    return length >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

// One warning line for the values a patch held under names no parameter has.
void logLeftOut(RodezEruvi& engine, const kq::KeyFilter& filter)
{
    // Silent when nothing was left out or no log is set.
    if (filter.leftOut() == 0 || !engine.warningLog) return;
    engine.warningLog("patch: left out " + std::to_string(filter.leftOut()) +
                      " value(s) no parameter describes, the first " + filter.firstLeftOut());
}

bool isBlank(char c)
{
    // Only these four ASCII characters count as blank.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool endsWithPresetExtension(const kq::Text& element)
{
    const std::string_view e = element.view();
    // Only the text after the last dot counts: a name without a dot never matches.
    const size_t dot = e.rfind('.');
    return dot != std::string_view::npos && e.substr(dot + 1) == kPresetExtension;
}

kq::TextPath defaultsFilePath()
{
    return kq::getUserFilePath(kq::Text(kMakerName), kq::Text(kDefaultsProductName), kDefaultsKind,
                               kq::TextPath(kq::Text(kEditorDefaultsName)));
}

// A finite whole number >= 0, given as a float or an int.
bool isWholeSetting(const kq::Value& v)
{
    // Negative ints are refused; a float must be finite, non-negative and whole, so 2.0 passes and
    // 2.5 does not.
    if (v.getType() == kq::Value::kInt) return v.getIntValue() >= 0;
    if (v.getType() != kq::Value::kFloat) return false;
    const float f = v.getFloatValue();
    return std::isfinite(f) && f >= 0.f && std::floor(f) == f;
}

bool isViewSize(const kq::Value& v)
{
    // Exactly two floats, both finite and positive.
    if (v.getType() != kq::Value::kFloatArray || v.getFloatArraySize() != 2) return false;
    const float* f = v.getFloatArrayPtr();
    return std::isfinite(f[0]) && std::isfinite(f[1]) && f[0] > 0.f && f[1] > 0.f;
}

// Index of the last item of a '/'-separated list ("a/b/c" -> 2), 0 for an empty list.
int lastListIndex(const kq::Value& listItems)
{
    const size_t items = kq::splitText(listItems.getTextValue(), U'/').size();
    return items > 0 ? static_cast<int>(items) - 1 : 0;
}
} // namespace

kq::Text presetFileName(const kq::Text& name)
{
    // An empty name gives a name that is the extension alone.
    if (name.empty()) return kq::Text(".kqpreset");
    const std::string_view v = name.view();
    // Only the last '/'-separated element is tested, so a dot in a folder name does not count.
    const size_t slash = v.rfind('/');
    const kq::Text last = slash == std::string_view::npos
                              ? name
                              : kq::Text(v.data() + slash + 1, v.size() - slash - 1);
    // A name already ending in the extension is returned as it is, never doubled.
    if (endsWithPresetExtension(last)) return name;
    return kq::Text(std::string_view(name.toString() + "." + kPresetExtension));
}

kq::TextPath presetFilePath(const kq::Text& maker, const kq::Text& product, const kq::Text& name)
{
    return kq::getSafeUserFilePath(maker, product, kPresetsKind, name);
}

kq::Text bumpTrailingNumber(kq::Text name)
{
    const std::string s = name.toString();
    size_t start = s.size();
    // Walks back over trailing ASCII digits. Examples: "pad9" gives "pad10", "pad" gives "pad1",
    // and "pad007" gives "pad8", as leading zeros are dropped.
    while (start > 0 && s[start - 1] >= '0' && s[start - 1] <= '9')
        --start;
    const size_t digits = s.size() - start;
    // A run of more than 18 digits could overflow: it is kept as part of the
    // name and "1" is appended, so candidates still never repeat.
    if (digits > 18) return kq::Text(std::string_view(s + "1"));
    uint64_t number = 0;
    for (size_t i = start; i < s.size(); ++i)
        number = number * 10 + static_cast<uint64_t>(s[i] - '0');
    return kq::Text(std::string_view(s.substr(0, start) + std::to_string(number + 1)));
}

kq::TextPath nextFreePresetPath(const kq::Text& maker, const kq::Text& product,
                                const kq::TextPath& currentPatch)
{
    kq::Text base("preset");
    if (!currentPatch.empty())
    {
        // A path that fails the relative-path check gives an empty result.
        if (!kq::isSafeRelativePath(currentPatch)) return {};
        // Example: "bass/pad3.kqpreset" gives the base "bass/pad3", whose first candidate is
        // "bass/pad4".
        const kq::TextPath stripped = kq::stripExtension(kq::TextPath(currentPatch.toText('/')));
        base = stripped.toText('/');
        if (base.empty()) base = kq::Text("preset");
    }
    kq::Text candidate = bumpTrailingNumber(base);
    // At most 100 candidates are tried; if all are taken, the result is empty.
    for (int i = 0; i < 100; ++i)
    {
        const kq::TextPath full = presetFilePath(maker, product, candidate);
        if (full.empty()) return {}; // refused name or no presets folder
        // A candidate of unknown state counts as taken. The result names the very
        // file tested: the candidate ends in digits, so ".kqpreset" is appended.
        if (!existsOr(full, true)) return kq::TextPath(presetFileName(candidate));
        candidate = bumpTrailingNumber(candidate);
    }
    return {};
}

bool writeProcessorStatePreset(kq::SignalProcessor& engine, const kq::Text& maker,
                               const kq::Text& product, const kq::TextPath& path)
{
    if (!kq::isSafeRelativePath(path)) return false;
    const kq::TextPath full = presetFilePath(maker, product, path.toText('/'));
    if (full.empty()) return false;
    // An empty blob fails before any file is touched.
    const std::vector<uint8_t> blob = makeProcessorStateBlob(engine);
    if (blob.empty()) return false;
    // A file of unknown state counts as existing, so it is not created and is not removed when the
    // write fails.
    const bool created = !existsOr(full, true);
    if (created && !kq::createFile(full)) return false;
    if (kq::writeBinaryFile(full, blob)) return true;
    if (created)
    {
        std::error_code ignored;
        std::filesystem::remove(kq::toFilesystemPath(full), ignored); // no empty preset left behind
    }
    return false;
}

bool readPatchText(RodezEruvi& engine, const kq::Text& text, kq::PropertyTree& out)
{
    const char* bytes = text.getText();
    const size_t length = text.lengthInBytes();
    // The byte-order mark, then any blanks, are skipped; text that is only blank is refused.
    size_t start = skipByteOrderMark(bytes, length);
    while (start < length && isBlank(bytes[start]))
        ++start;
    if (start == length) return false;
    const kq::Text rest(bytes + start, length - start);

    // Only names the program knows are read: the parameters and the old names the upgrade
    // takes. Made-up names are left out unread and never reach the symbol registry.
    static const kq::Path kOldMatrix("patcher_matrix/data");
    kq::KeyFilter filter(
        [&engine](const kq::Path& path, std::string_view key)
        {
            // Kept names: described parameter paths, the old matrix path, and single-element keys
            // the old-patch upgrade takes.
            return engine.params.findDescription(path) || path == kOldMatrix ||
                   (path.size() == 1 && takeOldPatchName(key));
        });
    kq::PropertyTree tree;
    // The first non-blank character chooses the reader: '{' means JSON, then old XML is tested,
    // and anything else is read as a blob.
    if (bytes[start] == '{')
    {
        tree = kq::JSONToValueTree(kq::textToJSON(rest), &filter);
        if (isOldJSONPatch(tree)) tree = upgradeOldPatch(tree);
    }
    else if (isOldXMLPatch(rest.getText()))
    {
        tree = upgradeOldPatch(readOldXMLPatch(rest.getText()));
    }
    else
    {
        const auto* raw = reinterpret_cast<const uint8_t*>(bytes);
        // The whole raw bytes are tried first. On failure, the filter's left-out record is
        // cleared, so the warning reports only the base64 attempt.
        if (!restoreProcessorStateBlob(raw, length, tree, &filter))
        {
            filter.forget();
            const std::vector<uint8_t> decoded = kq::base64Decode(rest);
            if (!restoreProcessorStateBlob(decoded, tree, &filter))
            {
                logLeftOut(engine, filter);
                return false;
            }
        }
    }
    logLeftOut(engine, filter);
    // A tree with no values is refused.
    if (tree.begin() == tree.end()) return false;
    // Text that names none of the sound's parameters is not a patch: taking
    // it would only reset the sound to its defaults.
    bool holdsSound = false;
    // At least one path of the processor state must be present.
    for (const kq::Path& path : processorStatePaths(engine.params))
        if (tree.valueAt(path))
        {
            holdsSound = true;
            break;
        }
    if (!holdsSound) return false;
    out = std::move(tree);
    return true;
}

bool readPatchBytes(RodezEruvi& engine, const std::vector<uint8_t>& bytes, kq::PropertyTree& out)
{
    return readPatchText(engine,
                         kq::Text(reinterpret_cast<const char*>(bytes.data()), bytes.size()), out);
}

void applyPatch(RodezEruvi& engine, const kq::PropertyTree& patch)
{
    static const kq::Path kLfoShape("lfo/shape"), kLfoNoise("lfo/noise");
    kq::ParameterTree& params = engine.params;
    // An old patch's fifth LFO shape is the noise switch: read it before the
    // shape is held to the four shapes of its list.
    const kq::Value& shape = patch.valueAt(kLfoShape);
    // Shape values 0 to 3 are the four listed shapes; anything above 3.5 marks the noise shape.
    const bool noiseShape =
        (shape.getType() == kq::Value::kFloat || shape.getType() == kq::Value::kInt) &&
        shape.getFloatValue() > 3.5f;
    kq::PropertyTree incoming = patch;
    // Set to 0 before checking, so the checks do not refuse or clamp the out-of-list value.
    if (noiseShape) incoming.setProperty(kLfoShape, kq::Value(0.f));
    const kq::PropertyTree checked =
        kq::checkedStoredValues(params, incoming, "patch", engine.warningLog);
    // Locked parameters are dropped, so they keep their current values.
    const kq::PropertyTree unlocked = copyUnlockedValues(params, checked);
    params.setFromValueTree(unlocked);
    // Only when lfo/shape is not locked; a locked shape leaves both the shape and the noise switch
    // untouched.
    if (noiseShape && unlocked.valueAt(kLfoShape))
    {
        params.setFromRealValue(kLfoShape, kq::Value(0.f));
        params.setFromRealValue(kLfoNoise, kq::Value(1.f));
    }
}

bool loadPresetData(RodezEruvi& engine, const kq::Text& name, const std::vector<uint8_t>& bytes,
                    bool saved)
{
    static const kq::Path kCurrentPatch("current_patch");
    kq::PropertyTree patch;
    if (!readPatchBytes(engine, bytes, patch)) return false;

    UndoHistory& history = *engine.undoHistory;
    // Reset and apply form one bulk change, so a single undo step reverts the whole load.
    history.beginBulkChange(engine);
    // Unlocked parameters return to their defaults first, so values the patch lacks do not carry
    // over from the previous sound.
    resetProcessorStateParams(engine, makeUnlockedFilter(engine.params));
    applyPatch(engine, patch);
    engine.params.setFromRealValue(kCurrentPatch, kq::Value(name));
    history.endBulkChange(engine, saved ? 1 : 0);

    engine.loadScale();
    // A learn map rebuild reads learn/source again, so learned controllers follow the new patch.
    engine.learnMapRebuildRequested.store(true);
    engine.syncParams();
    engine.broadcastParams();
    engine.sendUpdateHostParams();
    return true;
}

bool loadPresetByName(RodezEruvi& engine, const kq::Text& name, bool saved)
{
    const kq::TextPath path =
        presetFilePath(kq::Text(kMakerName), kq::Text(kPresetProductName), name);
    if (path.empty()) return false;
    std::error_code error;
    // The size is checked before reading; a missing file fails without a warning.
    const uintmax_t size = std::filesystem::file_size(kq::toFilesystemPath(path), error);
    if (error || size > kMaxPresetFileBytes)
    {
        if (!error && engine.warningLog)
            engine.warningLog("preset: " + name.toString() + " is " + std::to_string(size) +
                              " bytes, too large to be a preset; not read");
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!kq::readBinaryFile(path, bytes)) return false;
    return loadPresetData(engine, name, bytes, saved);
}

kq::Text programPresetName(const kq::TextPath& relative)
{
    // Example: the relative path a/b gives the programs folder name followed by "/a/b".
    std::string name = kMidiProgramsFolder;
    for (const kq::Text& element : relative)
    {
        name += '/';
        name += element.toString();
    }
    return kq::Text(std::string_view(name));
}

void programChange(RodezEruvi& engine, int program)
{
    // Program numbers are indices into the folder, scanned anew on each change; a number out of
    // range is ignored.
    if (program < 0) return;
    kq::TextPath root =
        kq::getUserDataFolder(kq::Text(kMakerName), kq::Text(kPresetProductName), kPresetsKind);
    if (root.empty()) return;
    root.append(kq::Text(kMidiProgramsFolder));
    kq::FileCollection programs(root, kq::Symbol(kPresetExtension));
    programs.scan();
    if (static_cast<size_t>(program) >= programs.size()) return;
    loadPresetByName(engine, programPresetName(programs.getFilePath(static_cast<size_t>(program))),
                     true);
}

kq::PropertyTree selectEditorDefaults(const kq::PropertyTree& tree)
{
    // Only these four keys and view_size are kept; all other values are dropped.
    static const char* const kWholeKeys[] = {"gui/numbers", "gui/scroll", "gui/animation",
                                             "gui/theme"};
    static const kq::Path kViewSize("view_size");
    kq::PropertyTree selected;
    for (const char* key : kWholeKeys)
    {
        const kq::Path path(key);
        const kq::Value& v = tree.valueAt(path);
        if (isWholeSetting(v)) selected.add(path, v);
    }
    const kq::Value& size = tree.valueAt(kViewSize);
    if (isViewSize(size)) selected.add(kViewSize, size);
    return selected;
}

void applyEditorDefaults(RodezEruvi& engine, const kq::PropertyTree& tree)
{
    static const kq::Path kListItems("listitems");
    const kq::PropertyTree selected = selectEditorDefaults(tree);
    for (auto it = selected.begin(); it != selected.end(); ++it)
    {
        const kq::Path path = it.getCurrentPath();
        kq::Value value = *it;
        const kq::ParameterDescription* description = engine.params.findDescription(path);
        if (description && description->has(kListItems))
        {
            // List settings are held to the last item: for a list "a/b/c" the last index is 2, so
            // a saved 5 becomes 2.
            const int last = lastListIndex(description->valueAt(kListItems));
            if (value.getType() == kq::Value::kInt && value.getIntValue() > last)
                value = kq::Value(last);
            else if (value.getType() == kq::Value::kFloat &&
                     value.getFloatValue() > static_cast<float>(last))
                value = kq::Value(static_cast<float>(last));
        }
        engine.params.setFromRealValue(path, value);
    }
}

void loadEditorDefaults(RodezEruvi& engine)
{
    const kq::TextPath path = defaultsFilePath();
    if (path.empty()) return;
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(kq::toFilesystemPath(path), error);
    if (error) return; // no defaults saved yet
    if (size > kMaxEditorDefaultsBytes)
    {
        if (engine.warningLog)
            engine.warningLog("editor defaults: " + kq::toNativePathText(path).toString() + " is " +
                              std::to_string(size) +
                              " bytes, too large to be the editor defaults; not read");
        return;
    }
    kq::Text text;
    if (!kq::readTextFile(path, text)) return;
    const size_t start = skipByteOrderMark(text.getText(), text.lengthInBytes());
    // Only described parameters are read from the file.
    kq::KeyFilter filter([&engine](const kq::Path& p, std::string_view)
                         { return engine.params.findDescription(p) != nullptr; });
    applyEditorDefaults(
        engine, kq::JSONToValueTree(kq::textToJSON(kq::Text(text.getText() + start,
                                                            text.lengthInBytes() - start)),
                                    &filter));
}

bool saveEditorDefaults(RodezEruvi& engine)
{
    const kq::TextPath path = defaultsFilePath();
    if (path.empty()) return false;
    // The file is created first when it is not already there.
    if (!existsOr(path, true) && !kq::createFile(path)) return false;
    // Saved with the same selection that loading applies.
    const kq::PropertyTree selected = selectEditorDefaults(engine.params.realValues());
    const kq::Text text = kq::JSONToText(kq::valueTreeToJSON(selected));
    // If the text is empty, the file is left as it is.
    if (text.empty()) return false;
    return kq::writeTextFile(path, text);
}
