/*
 * Keeps a run's settings in one constexpr table and derives the work on them from it. A row ties a
 * configuration name to a RunSettings member, its default, an optional check and an optional
 * target in the decoder's or the renderer's settings. Loops over the rows visit the member
 * pointer, so the member's type picks the conversion at compile time. Values go from the
 * configuration through read into a RunSettings, and from there through give into DecoderSettings
 * or CRTRenderer::Settings. The order is declare, load the configuration, read, then check: read
 * applies no row's check itself.
 */
#include "cvdecode/settings_table.h"

#include "config/config_file.h"
#include "config/tyco_tuple.h"
#include "config/type_nullary.h"
#include "foundation/exception.h"
#include "foundation/list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <type_traits>

namespace {

using R = RunSettings;
using D = DecoderSettings;
using C = CRTRenderer::Settings;

// A zero bandwidth would make the filter kernels all zero.
const char* notZero(double value) { return value == 0 ? "must not be 0." : nullptr; }

// Zero is refused along with the negatives, since a kernel of no lobes has no length.
const char* greaterThanZero(double value) { return value > 0 ? nullptr : "must be greater than 0."; }

// Zero passes: for firstField it is the first field, for fieldCount it means all of them.
const char* notNegative(double value) { return value < 0 ? "must not be negative." : nullptr; }

// The checks share one signature, so a whole-number setting arrives as a double. A double holds
// each 32-bit int exactly, which makes the comparisons with == exact too.
const char* combMode(double value)
{
    return value == 0 || value == 1 || value == 2 || value == 3 ? nullptr : "must be 0, 1, 2 or 3.";
}

// A beam without width or a kernel without lobes gives no light at all.
// The kernels' support grows with both, and with it the taps, the images
// and the sample window, so they stay within a hundred scanlines or
// columns of lobes.
const char* beamExtent(double value)
{
    // Zero and negative values are told apart only for the message. The upper limit is inclusive:
    // 100 passes, 100.5 does not.
    if (value == 0)
        return "must not be 0.";
    if (value < 0)
        return "must not be negative.";
    return value > 100 ? "must be at most 100." : nullptr;
}

// The beam profiles 0 to 5; any other number would give a box of its own
// that no setting documents.
const char* profileKind(double value)
{
    // The comparison with floor limits the range to whole numbers: 2 passes, 2.5 lies within 0 to
    // 5 but names no profile.
    return value >= 0 && value <= 5 && value == std::floor(value)
        ? nullptr
        : "must be 0 (rectangle), 1 (triangle), 2 (ellipse), 3 (Gaussian), 4 (sinc) or 5 (nearest).";
}

// Shared by scanlineBleeding and horizontalBleeding, so a mode added here is accepted in both
// directions.
const char* bleedingMode(double value)
{
    return value == 0 || value == 1 || value == 2 ? nullptr : "must be 0 (none), 1 (carry forward) or 2 (two-sided).";
}

// Each worker is a thread with its own renderers; more than this is no
// machine's count of processors that a run could use.
constexpr int mostThreads = 256;

const char* workerThreads(double value)
{
    // The message spells out the limit as text, so it has to change together with mostThreads.
    return value >= 0 && value <= mostThreads
        ? nullptr
        : "must be 0 (one worker per processor), 1 (the calling thread) or a count of workers up to 256.";
}

const char* tubeKind(double value)
{
    return value == 0 || value == 1 ? nullptr : "must be 0 (none: the plain decoded picture) or 1 (the CRT).";
}

const char* maskKind(double value)
{
    // Same form as profileKind: a range and a whole-number test, so a new mask kind needs the
    // upper bound and the message changed together.
    return value >= 0 && value <= 3 && value == std::floor(value)
        ? nullptr
        : "must be 0 (none), 1 (aperture grille), 2 (slot mask) or 3 (delta mask).";
}

// Beyond the largest picture a pitch means nothing, and it stays a number
// that a float holds.
const char* maskPitch(double value)
{
    // Zero is a choice of its own and not the lower end of the range, so pitches between 0 and 1
    // are refused: 0.5 fails, 1 passes.
    return value == 0 || (value >= 1 && value <= 16384)
        ? nullptr
        : "must be 0 (the pitch of a typical tube) or a triad pitch of 1 to 16384 output pixels.";
}

const char* dropoutMode(double value)
{
    return value == 0 || value == 1 || value == 2
        ? nullptr
        : "must be 0 (as captured), 1 (from the line above) or 2 (from the previous field of the same parity).";
}

const char* phosphorKind(double value)
{
    return value == 0 || value == 1 || value == 2 ? nullptr
                                                  : "must be 0 (none), 1 (colour television) or 2 (long persistence).";
}

const char* faceShape(double value)
{
    // There is no 0 for a flat face here, because flatness is expressed by curvature 0, whatever
    // the shape says.
    return value == 1 || value == 2 ? nullptr : "must be 1 (spherical) or 2 (cylindrical).";
}

// A face curved tighter than a ball half a picture wide hides its own edges.
const char* faceCurvature(double value)
{
    // As with the mask's pitch, 0 stands apart from the range: a radius of 0.25 is refused
    // although 0 is accepted.
    return value == 0 || (value >= 0.5 && value <= 1000)
        ? nullptr
        : "must be 0 (flat) or a radius of 0.5 to 1000 picture widths.";
}

// Both ends are allowed. Used for vignette, halation and diffusion.
const char* fraction(double value) { return value >= 0 && value <= 1 ? nullptr : "must be from 0 to 1."; }

const char* cornerRadius(double value)
{
    // At half the picture's height the arcs of two corners on the same side meet, so a larger
    // radius would make them overlap.
    return value >= 0 && value <= 0.5 ? nullptr : "must be from 0 (square) to 0.5 picture heights.";
}

// A gun misconverged by more than a few columns or lines is a fault, and
// the passes would reach beyond what is read.
const char* convergence(double value)
{
    // Called once for each element of the pair, so the axes are limited separately: {8, -8}
    // passes, {8.5, 0} does not.
    return value >= -8 && value <= 8 ? nullptr : "must be within -8 and 8 (samples across, lines down).";
}

const char* hdrMode(double value) { return value == 0 || value == 1 ? nullptr : "must be 0 (SDR) or 1 (HDR)."; }

// The perceptual quantiser codes up to 10000 cd/m².
const char* luminance(double value)
{
    // Both peakLuminance and paperWhite come through here, each on its own; the two are not
    // compared with each other.
    return value >= 1 && value <= 10000 ? nullptr : "must be from 1 to 10000 cd/m2.";
}

// The order is the order of declaration, which default.config follows.
constexpr SettingRow table[] = {
    {"inputNTSC",
     &R::inputNTSC,
     0,
     nullptr,
     nullptr,
     "composite sample file, capture or video (with such an argument: that file); -: standard input",
     {}},
    {"contrast", &R::contrast, 100, nullptr, nullptr,
     "luma gain in percent, scaling from code 0, so it moves black too", &D::contrast},
    {"brightness", &R::brightness, 0, nullptr, nullptr, "level offset; 20 lifts every level by one output code",
     &D::brightness},
    {"saturation", &R::saturation, 100, nullptr, nullptr, "chroma gain in percent", &D::saturation},
    {"hue", &R::hue, 0, nullptr, nullptr, "degrees added to the colour demodulation angle", &D::hue},
    {"showClipping", &R::showClipping, 0, nullptr, nullptr, "show fully black and fully white pixels inverted", {}},
    {"chromaBandwidth", &R::chromaBandwidth, 1, nullptr, notZero, "chroma low-pass bandwidth", &D::chromaBandwidth},
    {"lumaBandwidth", &R::lumaBandwidth, 1, nullptr, notZero, "luma low-pass bandwidth", &D::lumaBandwidth},
    {"rollOff", &R::rollOff, 0, nullptr, nullptr, "window of the decoder's filter kernels", &D::rollOff},
    {"lobes", &R::lobes, 4, nullptr, greaterThanZero, "length of the decoder's filter kernels", &D::lobes},
    {"aspectRatio",
     &R::aspectRatio,
     0.8333333333333334,
     nullptr,
     nullptr,
     "horizontal scale relative to the vertical one",
     {}},
    {"scanlineWidth", &R::scanlineWidth, 0.5, nullptr, beamExtent, "width of the beam across scanlines",
     &C::scanlineWidth},
    {"scanlineProfile", &R::scanlineProfile, 0, nullptr, profileKind, "beam profile kind across scanlines (0 to 5)",
     &C::scanlineProfile},
    {"horizontalProfile", &R::horizontalProfile, 0, nullptr, profileKind,
     "beam profile kind along the scanline (0 to 5)", &C::horizontalProfile},
    {"scanlineBleeding", &R::scanlineBleeding, 2, nullptr, bleedingMode, "0 none, 1 carry forward, 2 two-sided",
     &C::scanlineBleeding},
    {"horizontalBleeding", &R::horizontalBleeding, 2, nullptr, bleedingMode, "0 none, 1 carry forward, 2 two-sided",
     &C::horizontalBleeding},
    {"zoom", &R::zoom, 2, nullptr, nullptr, "output pixels per scanline", {}},
    {"horizontalRollOff", &R::horizontalRollOff, 0, nullptr, nullptr, "window of the horizontal kernel",
     &C::horizontalRollOff},
    {"verticalRollOff", &R::verticalRollOff, 0, nullptr, nullptr, "window of the vertical kernel", &C::verticalRollOff},
    {"horizontalLobes", &R::horizontalLobes, 4, nullptr, beamExtent, "length of the horizontal kernel",
     &C::horizontalLobes},
    {"verticalLobes", &R::verticalLobes, 4, nullptr, beamExtent, "length of the vertical kernel", &C::verticalLobes},
    {"subPixelSeparation", &R::subPixelSeparation, 1, nullptr, nullptr, "spacing of the red, green and blue sub-pixels",
     &C::subPixelSeparation},
    {"phosphor",
     &R::phosphor,
     0,
     nullptr,
     phosphorKind,
     "afterglow: 0 none, 1 colour television, 2 long persistence",
     {}},
    {"mask", &R::mask, 0, nullptr, maskKind, "0 none, 1 aperture grille, 2 slot mask, 3 delta mask", &C::mask},
    {"maskSize", &R::maskSize, 0, nullptr, maskPitch, "triad pitch in output pixels, 0 a typical tube's", &C::maskSize},
    {"overscan", &R::overscan, 0.1, nullptr, nullptr, "fraction of the active area shown beyond each edge", {}},
    {"combFilter", &R::combFilter, 0, nullptr, combMode,
     "0 none, 1 two-line comb (contrast 50), 2 three-line (contrast 25), 3 motion-adaptive (contrast 25)",
     &D::combFilter},
    {"fftWisdom",
     &R::fftWisdom,
     0,
     nullptr,
     nullptr,
     "FFT planning results; empty: $XDG_CACHE_HOME/cvdecode/wisdom (else ~/.cache/cvdecode/wisdom), a name: "
     "relative to the configuration's folder",
     {}},
    {"compressor", &R::compressor, 0, "ulrg", nullptr, "four-character code of the AVI compressor", {}},
    {"threads",
     &R::threads,
     0,
     nullptr,
     workerThreads,
     "0: one worker per core, 1: the run on the calling thread, n: n workers",
     {}},
    {"firstField", &R::firstField, 0, nullptr, notNegative, "first field of the input decoded (0 the first)", {}},
    {"fieldCount", &R::fieldCount, 0, nullptr, notNegative, "fields decoded from firstField on, 0 all", {}},
    {"output", &R::output, 0, nullptr, nullptr, "output file; empty: inputNTSC + \".avi\", -: standard output", {}},
    {"tube", &R::tube, 1, nullptr, tubeKind, "1 the CRT, 0 the plain decoded picture: 768 x 486, fields woven", {}},
    {"chroma",
     &R::chroma,
     0,
     "",
     nullptr,
     "chroma file of a luma/chroma pair; empty: the pair's own, none: monochrome",
     {}},
    {"dropouts",
     &R::dropouts,
     1,
     nullptr,
     dropoutMode,
     "a capture's dropouts: 0 as captured, 1 from the line above, 2 from the previous field",
     {}},
    {"curvature", &R::curvature, 0, nullptr, faceCurvature, "radius of the face's curvature in picture widths, 0 flat",
     &C::curvature},
    {"curvatureShape", &R::curvatureShape, 1, nullptr, faceShape, "1 spherical face, 2 cylindrical (curved across)",
     &C::curvatureShape},
    {"cornerRadius", &R::cornerRadius, 0, nullptr, cornerRadius, "radius of the picture's corners in picture heights",
     &C::cornerRadius},
    {"vignette", &R::vignette, 0, nullptr, fraction, "darkening of the corners, 0 none to 1", &C::vignette},
    {"redConvergence", &R::redConvergence, 0, nullptr, convergence,
     "red gun's shift against green: {samples right, lines down}", &C::redConvergence},
    {"blueConvergence", &R::blueConvergence, 0, nullptr, convergence,
     "blue gun's shift against green: {samples right, lines down}", &C::blueConvergence},
    {"halation", &R::halation, 0, nullptr, fraction, "light spread a tenth of the width under the glass, 0 to 1",
     &C::halation},
    {"diffusion", &R::diffusion, 0, nullptr, fraction, "light spread a hundredth of the width in the glass, 0 to 1",
     &C::diffusion},
    {"hdr", &R::hdr, 0, nullptr, hdrMode, "0 SDR 8-bit, 1 HDR: 10-bit PQ on BT.2020 (FFV1, H265 or AP4H)", &C::hdr},
    {"peakLuminance", &R::peakLuminance, 1000, nullptr, luminance, "HDR: the brightest light shown, in cd/m2", {}},
    {"paperWhite", &R::paperWhite, 200, nullptr, luminance, "HDR: the light of white without a mask, in cd/m2", {}},
    {"timing", &R::timing, 0, "time", nullptr, "a video's fields: frames (one per frame), time (in step), fields", {}},
    {"fit", &R::fit, 0, "fit", nullptr, "a video's picture: none (top left), fit (whole, bars), fill (cut)", {}},
    {"audio", &R::audio, 0, nullptr, nullptr, "sound: empty the input's, none, or a file's; copied if it fits", {}},
};

// The general case is left empty on purpose: a type that is no pointer to member has no Owner, and
// give tests for exactly that.
template <typename Pointer> struct MemberPointer
{};

// Splits a pointer to member into the record it belongs to and the member's type, so that give can
// compare both at compile time.
template <typename Class, typename Value> struct MemberPointer<Value Class::*>
{
    using Owner = Class;
    using Type = Value;
};

// Copies the row's setting into the record when the row's target is a
// member of that record, converted to the member's type.
template <typename Record> void give(const SettingRow& row, const RunSettings& settings, Record& record)
{
    // Two nested visits: the outer one finds where the value goes, the inner one which RunSettings
    // member it comes from.
    std::visit(
        [&](auto destination) {
            using Destination = MemberPointer<decltype(destination)>;
            // A row whose target is {} holds no member pointer, so there is no Owner and nothing
            // is copied. Such settings, zoom for example, reach the run by other ways.
            if constexpr (requires { typename Destination::Owner; }) {
                // The same table serves both records. When a DecoderSettings is filled, a row that
                // targets the renderer, such as mask, is skipped here, and the other way round.
                if constexpr (std::is_same_v<typename Destination::Owner, Record>) {
                    // The visit instantiates its lambda for each combination of source and target
                    // type, including ones no row has. The tests inside must therefore be if
                    // constexpr, or the impossible assignments would not compile.
                    std::visit(
                        [&](auto source) {
                            using Source = typename MemberPointer<decltype(source)>::Type;
                            using Target = typename Destination::Type;
                            // The pair's branch is chosen by the target first, so that no
                            // compiler checks a pair's assignment to a number.
                            if constexpr (std::is_same_v<Target, std::array<float, 2>>) {
                                // A pair narrows from double to float element by element, keeping
                                // x before y. A source of another type is left uncopied.
                                if constexpr (std::is_same_v<Source, SettingPair>)
                                    record.*destination = {static_cast<float>((settings.*source)[0]),
                                                           static_cast<float>((settings.*source)[1])};
                            } else if constexpr (std::is_arithmetic_v<Source> && std::is_arithmetic_v<Target>) {
                                // The explicit cast covers narrowing between number types. A row
                                // whose two types fit neither branch still compiles but copies
                                // nothing, so the record keeps its own initial value; check this
                                // when adding a target.
                                record.*destination = static_cast<Target>(settings.*source);
                            }
                        },
                        row.member);
                }
            }
        },
        row.target);
}

// A pair's value converted to (Double, Double) on assignment, so both of
// its elements are Doubles.
SettingPair readPair(ConfigFile& config, const String& name)
{
    const List<Value> both = config.getValue(name).convertedTo(SettingsTable::pairType()).elements();
    // A structured value of one member converts to a pair without its x.
    if (both.count() != 2)
        throw Exception(String("The setting ") + name + String(" must be a pair {x, y}."));
    // The count was checked above, so i stays below 2 and the elements land as x, then y.
    SettingPair pair{};
    std::size_t i = 0;
    for (const Value& element : both)
        pair[i++] = element.toDouble();
    return pair;
}

std::string shortest(double value)
{
    // The longest shortest form of a double takes 24 characters, so 32 are enough and the result's
    // error code needs no test.
    std::array<char, 32> digits{};
    const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
    return std::string(digits.data(), result.ptr);
}

} // namespace

// The numeric members have no initialisers of their own, so setDefaults must reach each of them: a
// member added to RunSettings without a row in the table would start with an indeterminate value.
// The table is constexpr and thus ready even while static objects are being constructed.
RunSettings::RunSettings() { SettingsTable::setDefaults(*this); }

// The span refers to the table itself, which lives as long as the program, so callers may keep it.
std::span<const SettingRow> SettingsTable::rows() { return table; }

void SettingsTable::setDefaults(RunSettings& settings)
{
    for (const SettingRow& row : table) {
        // A row stores its default as a double or a text, and the member's type decides which is
        // used and how. A null text becomes an empty String, a bool is true for any number but 0,
        // and a pair takes the one number for both x and y, so its two defaults cannot differ.
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(settings.*member)>;
                if constexpr (std::is_same_v<Value, String>)
                    settings.*member = row.text ? String(row.text) : String();
                else if constexpr (std::is_same_v<Value, SettingPair>)
                    settings.*member = {row.number, row.number};
                else if constexpr (std::is_same_v<Value, bool>)
                    settings.*member = row.number != 0;
                else
                    settings.*member = static_cast<Value>(row.number);
            },
            row.member);
    }
}

// Declares the rows in the table's order. The values come from a default record and not from the
// rows, so each already has its member's type: combFilter is declared as an int although its row
// holds a double.
void SettingsTable::declare(ConfigFile& config)
{
    const RunSettings defaults;
    for (const SettingRow& row : table) {
        const String name(row.name);
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(defaults.*member)>;
                if constexpr (std::is_same_v<Value, String>) {
                    // A null text and an empty one differ here. inputNTSC, fftWisdom, output and
                    // audio have a null text and are declared by type alone, while chroma has ""
                    // and is declared with that value.
                    if (!row.text) {
                        config.declare(name, StringType());
                        // Leaves only the lambda; the loop goes on with the next row.
                        return;
                    }
                }
                if constexpr (std::is_same_v<Value, SettingPair>) {
                    // The alias Value above names the member's type and hides the configuration's
                    // class, hence the leading colons.
                    List<::Value> both;
                    both.add(::Value((defaults.*member)[0]));
                    both.add(::Value((defaults.*member)[1]));
                    // The type is given explicitly, so that the declared pair is the same (Double,
                    // Double) that readPair converts to.
                    config.declare(name, ::Value(pairType(), both));
                } else {
                    config.declare(name, defaults.*member);
                }
            },
            row.member);
    }
}

// The counterpart of declare: it asks for the same names and picks the getter by the member's
// type, so a changed member type changes both sides together.
RunSettings SettingsTable::read(ConfigFile& config)
{
    RunSettings settings;
    for (const SettingRow& row : table) {
        const String name(row.name);
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(settings.*member)>;
                // The last branch takes whatever is not named before it, which for the present
                // members means String. A new member type needs its own branch here, in
                // setDefaults and in check.
                if constexpr (std::is_same_v<Value, int>)
                    settings.*member = config.getInteger(name);
                else if constexpr (std::is_same_v<Value, double>)
                    settings.*member = config.getDouble(name);
                else if constexpr (std::is_same_v<Value, bool>)
                    settings.*member = config.getBoolean(name);
                else if constexpr (std::is_same_v<Value, SettingPair>)
                    settings.*member = readPair(config, name);
                else
                    settings.*member = config.getString(name);
            },
            row.member);
    }
    return settings;
}

// Goes through the table in order and throws at the first refused setting, so a configuration with
// two bad values reports only the earlier row.
void SettingsTable::check(const RunSettings& settings)
{
    for (const SettingRow& row : table) {
        const char* refusal = nullptr;
        std::visit(
            [&](auto member) {
                using Value = std::remove_cvref_t<decltype(settings.*member)>;
                const auto checkNumber = [&](double value) {
                    // Keeps the first refusal of a pair: once x is refused, y is not tested and so
                    // cannot replace the result with null.
                    if (refusal)
                        return;
                    // Comes before the row's own check and applies even to rows without one. A NaN
                    // would otherwise pass notNegative and notZero, because both comparisons are
                    // false for it.
                    if (!std::isfinite(value))
                        refusal = "must be a finite number.";
                    else if (row.check)
                        refusal = row.check(value);
                };
                // Only numbers and pairs are tested. A check put on a String or bool row would
                // compile but never be called.
                if constexpr (std::is_same_v<Value, int> || std::is_same_v<Value, double>) {
                    checkNumber(static_cast<double>(settings.*member));
                } else if constexpr (std::is_same_v<Value, SettingPair>) {
                    checkNumber((settings.*member)[0]);
                    checkNumber((settings.*member)[1]);
                }
            },
            row.member);
        // The check's text completes the sentence, which is why the messages begin with "must": a
        // zoom of NaN gives "The setting zoom must be a finite number."
        if (refusal)
            throw Exception(String("The setting ") + String(row.name) + String(" ") + String(refusal));
    }
}

// Fields that no row targets keep what DecoderSettings starts with. blocksPerLine is one of them;
// the overload that also takes the geometry fills it in.
DecoderSettings SettingsTable::decoderSettings(const RunSettings& settings)
{
    DecoderSettings record;
    for (const SettingRow& row : table)
        give(row, settings, record);
    return record;
}

// Works as decoderSettings does. Scale, offsets and output size are not targets in the table, so
// this record does not yet place the picture.
CRTRenderer::Settings SettingsTable::rendererSettings(const RunSettings& settings)
{
    CRTRenderer::Settings record;
    for (const SettingRow& row : table)
        give(row, settings, record);
    return record;
}

const char* SettingsTable::typeName(SettingType type)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a type is added. String leaves the switch and shares the final return, which gives
    // every path a value.
    switch (type) {
    case SettingType::Integer:
        return "Integer";
    case SettingType::Double:
        return "Double";
    case SettingType::Boolean:
        return "Boolean";
    case SettingType::Pair:
        return "(Double, Double)";
    case SettingType::String:
        break;
    }
    return "String";
}

// One definition serves both declare and readPair, so the type declared and the type converted to
// on reading cannot drift apart.
Tyco SettingsTable::pairType() { return TupleTyco::unit().instantiate(DoubleType()).instantiate(DoubleType()); }

// Writes a row's default the way the listing shows it: numbers bare, pairs in braces, texts in
// quotes. vignette gives 0, redConvergence gives {0, 0}, compressor gives "ulrg".
String SettingsTable::defaultText(const SettingRow& row)
{
    switch (row.type()) {
    case SettingType::Integer:
    case SettingType::Double:
        // The string returned by shortest lives until the end of the full expression, so the view
        // is still valid while String is built from it.
        return String(std::string_view(shortest(row.number)));
    case SettingType::Boolean:
        return String(row.number != 0 ? "true" : "false");
    case SettingType::Pair: {
        const std::string number = shortest(row.number);
        return String(std::string_view("{" + number + ", " + number + "}"));
    }
    case SettingType::String:
        break;
    }
    // A null text prints as "", the same as an empty one; the difference that declare makes
    // between them is not visible here.
    return String("\"") + String(row.text ? row.text : "") + String("\"");
}

// Lays the table out as text, one line per setting. It takes two passes, because the column widths
// must be known before the first line is written.
String SettingsTable::list()
{
    std::size_t nameWidth = 0;
    std::size_t defaultWidth = 0;
    for (const SettingRow& row : table) {
        nameWidth = std::max(nameWidth, std::string_view(row.name).size());
        defaultWidth = std::max(defaultWidth, defaultText(row).toStdString().size());
    }
    const auto padded = [](std::string text, std::size_t width) {
        // The larger of the two sizes is used because resize would otherwise cut a text longer
        // than its column.
        text.resize(std::max(width, text.size()), ' ');
        return text;
    };
    std::string text;
    for (const SettingRow& row : table) {
        // The type column is 7 wide, which fits Integer and Boolean. "(Double, Double)" has 16
        // characters, so on the convergence rows the columns after it stand nine further right.
        text += "  " + padded(row.name, nameWidth) + "  " + padded(typeName(row.type()), 7) + "  "
            + padded(defaultText(row).toStdString(), defaultWidth) + "  " + row.meaning + "\n";
    }
    return String(std::string_view(text));
}

// Both arguments must come from the same settings: combFilter, for instance, selects the decoder's
// comb here and also shifts the vertical offset inside the geometry.
DecoderSettings SettingsTable::decoderSettings(const RunSettings& settings, const RunGeometry& constants)
{
    DecoderSettings decoder = decoderSettings(settings);
    // At the default overscan of 0.1 the line is 1.2 x 640 = 768 samples, and (768 + 447) / 448
    // truncates to 2 blocks.
    decoder.blocksPerLine = constants.blocksPerLine;
    return decoder;
}

CRTRenderer::Settings SettingsTable::rendererSettings(const RunSettings& settings, const RunGeometry& constants)
{
    // The table's values go in first, then placed overwrites scale, offsets and output size in its
    // own copy and returns it. The offsets are those of a field of phase 0, so a field with
    // another phase needs its vertical offset set anew.
    return constants.placed(rendererSettings(settings));
}
