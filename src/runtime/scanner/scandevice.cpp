/*
 * Drives a scanner through the SANE entry points of a loaded SaneApi: lists devices, opens one,
 * reads and sets its options, and scans pages into DIBs. Options are looked up by name at each
 * use, because setting one may change which others are active and what they allow. A scan is a run
 * of scanPage() calls closed by finish(), which ends it in the backend and clears a stop asked for
 * with cancel(). The start, read and cancel calls of a scan record when they began, so that
 * stalledFor() can tell how long the current one has been blocking.
 */
#include "runtime/scanner/scandevice.h"

#include <sane/saneopts.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "runtime/scanner/saneapi.h"
#include "runtime/scanner/scanframe.h"

namespace qf::rt {

namespace {

// Mode names are free text chosen by the backend, so they are matched by parts: "24bit Color" is
// Color and "True Gray" is Gray. Colour is tested first and wins when a name holds several of the
// words. A name with none of them, such as "Halftone", gives no mode.
std::optional<ScanMode> classifyMode(const QString& value) {
    const QString v = value.toLower();
    if (v.contains(QLatin1String("color")) || v.contains(QLatin1String("colour")))
        return ScanMode::Color;
    if (v.contains(QLatin1String("gray")) || v.contains(QLatin1String("grey")))
        return ScanMode::Gray;
    if (v.contains(QLatin1String("lineart")) || v.contains(QLatin1String("line art")) ||
        v.contains(QLatin1String("binary")))
        return ScanMode::LineArt;
    return std::nullopt;
}

// SANE_TYPE_FIXED is a 16.16 fixed-point number: the word 19660800 is 300.0. Other types are taken
// as plain integers.
double toDouble(SANE_Value_Type type, SANE_Word w) {
    return type == SANE_TYPE_FIXED ? SANE_UNFIX(w) : double(w);
}

SANE_Word fromDouble(SANE_Value_Type type, double v) {
    return type == SANE_TYPE_FIXED ? SANE_FIX(v) : SANE_Word(qRound(v));
}

bool isActive(const SANE_Option_Descriptor* d) {
    return d && SANE_OPTION_IS_ACTIVE(d->cap);
}

qint64 nowMs() {
    using namespace std::chrono;
    // Never 0, which stands for "outside a call".
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

}  // namespace

// Needs an `api` that is loaded and initialised, as it calls straight through the function
// pointer. A failed query gives an empty list, the same as no scanner. SANE_FALSE asks for network
// devices too.
QList<ScannerInfo> listScanners(const SaneApi& api) {
    QList<ScannerInfo> list;
    const SANE_Device** devices = nullptr;
    if (api.get_devices(&devices, SANE_FALSE) != SANE_STATUS_GOOD || !devices) return list;
    // The array ends with a null pointer and belongs to the library, so the strings are copied.
    // The device name is kept unchanged because open() needs it; the label repeats it to tell two
    // scanners of one model apart.
    for (int i = 0; devices[i]; ++i) {
        const SANE_Device* d = devices[i];
        const QString vendor = QString::fromUtf8(d->vendor ? d->vendor : "").trimmed();
        const QString model = QString::fromUtf8(d->model ? d->model : "").trimmed();
        list.append({QString::fromUtf8(d->name),
                     QStringLiteral("%1 %2 (%3)").arg(vendor, model, QString::fromUtf8(d->name))});
    }
    return list;
}

// Returns null on failure and then puts the reason in `error`, which is left untouched on success.
// The device keeps a reference to `api`, which must outlive it.
std::unique_ptr<ScanDevice> ScanDevice::open(const SaneApi& api, const QString& name,
                                             QString* error) {
    SANE_Handle handle = nullptr;
    const SANE_Status status = api.open(name.toUtf8().constData(), &handle);
    if (status != SANE_STATUS_GOOD || !handle) {
        if (error) *error = api.statusText(status);
        return nullptr;
    }
    return std::unique_ptr<ScanDevice>(new ScanDevice(api, handle, name));
}

ScanDevice::ScanDevice(const SaneApi& api, SANE_Handle handle, const QString& name)
    : api_(api), handle_(handle), name_(name) {}

ScanDevice::~ScanDevice() {
    // Ends a scan that finish() did not end, before the handle goes away.
    api_.cancel(handle_);
    api_.close(handle_);
}

// Returns the index of the first active option called `name`, or -1. An inactive option counts as
// absent, so callers need no test of their own. The descriptor belongs to the backend: use it at
// once and do not keep it across a change of options.
int ScanDevice::findOption(const char* name, const SANE_Option_Descriptor** descriptor) const {
    // Option 0 holds the number of options.
    SANE_Int count = 0;
    if (api_.control_option(handle_, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return -1;
    for (int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* d = api_.get_option_descriptor(handle_, i);
        // Some options, such as group headings, may come without a name.
        if (d && d->name && std::strcmp(d->name, name) == 0 && isActive(d)) {
            if (descriptor) *descriptor = d;
            return i;
        }
    }
    return -1;
}

std::optional<double> ScanDevice::number(const char* name) const {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(name, &d);
    if (index < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        d->size < SANE_Int(sizeof(SANE_Word)))
        return std::nullopt;
    // The size is in bytes and the backend writes the whole option, so the buffer must hold all of
    // it: 8 bytes make two words. The first one stands for the option.
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word));
    if (api_.control_option(handle_, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return std::nullopt;
    return toDouble(d->type, value[0]);
}

// True means that the backend accepted the value, not that it took it exactly: it may round to a
// step it supports. Read the option back to learn the value in force.
bool ScanDevice::setNumber(const char* name, double v) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(name, &d);
    if (index < 0 || (d->type != SANE_TYPE_INT && d->type != SANE_TYPE_FIXED) ||
        !SANE_OPTION_IS_SETTABLE(d->cap) || d->size < SANE_Int(sizeof(SANE_Word)))
        return false;
    // Every element of a vector option gets the value.
    std::vector<SANE_Word> value(size_t(d->size) / sizeof(SANE_Word), fromDouble(d->type, v));
    return api_.control_option(handle_, index, SANE_ACTION_SET_VALUE, value.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

QString ScanDevice::text(const char* name) const {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(name, &d);
    if (index < 0 || d->type != SANE_TYPE_STRING || d->size <= 0) return {};
    // The extra zero byte ends the string even when the backend fills the option to its full size.
    QByteArray value(d->size + 1, '\0');
    if (api_.control_option(handle_, index, SANE_ACTION_GET_VALUE, value.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return {};
    return QString::fromUtf8(value.constData());
}

bool ScanDevice::setText(const char* name, const QString& v) {
    const SANE_Option_Descriptor* d = nullptr;
    const int index = findOption(name, &d);
    if (index < 0 || d->type != SANE_TYPE_STRING || !SANE_OPTION_IS_SETTABLE(d->cap)) return false;
    QByteArray value = v.toUtf8();
    // The option's size includes the final zero, so "Gray" needs a size of at least 5. A longer
    // text is refused rather than cut, as a cut one would name another choice or none.
    if (value.size() >= d->size) return false;
    // The backend may read as many bytes as the option's size, so the rest is filled with zeros.
    value.resize(d->size, '\0');
    return api_.control_option(handle_, index, SANE_ACTION_SET_VALUE, value.data(), nullptr) ==
           SANE_STATUS_GOOD;
}

// The choices keep the backend's own spelling, which setText() has to pass back. Options without a
// list of strings give an empty list.
QStringList ScanDevice::textChoices(const char* name) const {
    const SANE_Option_Descriptor* d = nullptr;
    QStringList list;
    if (findOption(name, &d) < 0 || d->type != SANE_TYPE_STRING ||
        d->constraint_type != SANE_CONSTRAINT_STRING_LIST)
        return list;
    for (int i = 0; d->constraint.string_list[i]; ++i)
        list.append(QString::fromUtf8(d->constraint.string_list[i]));
    return list;
}

// True when the depth option is active and its constraint admits `depth`. An option without a list
// or range counts as not allowing it.
bool ScanDevice::depthAllows(int depth) const {
    const SANE_Option_Descriptor* d = nullptr;
    if (findOption(SANE_NAME_BIT_DEPTH, &d) < 0 || d->type != SANE_TYPE_INT) return false;
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        // Element 0 of a SANE word list is the number of values after it: {2, 1, 8} allows 1 and
        // 8.
        for (int i = 1; i <= d->constraint.word_list[0]; ++i)
            if (d->constraint.word_list[i] == depth) return true;
        return false;
    }
    if (d->constraint_type == SANE_CONSTRAINT_RANGE)
        return depth >= d->constraint.range->min && depth <= d->constraint.range->max;
    return false;
}

QList<ScanMode> ScanDevice::modes() const {
    // Indexed by the ScanMode value, so the three modes must stay within 0 to 2.
    bool has[3] = {false, false, false};
    for (const QString& v : textChoices(SANE_NAME_SCAN_MODE))
        if (auto m = classifyMode(v)) has[int(*m)] = true;
    // A grey mode that also scans at 1 bit gives line art.
    if (has[int(ScanMode::Gray)] && depthAllows(1)) has[int(ScanMode::LineArt)] = true;
    QList<ScanMode> list;
    for (ScanMode m : {ScanMode::Color, ScanMode::Gray, ScanMode::LineArt})
        if (has[int(m)]) list.append(m);
    return list;
}

ScanMode ScanDevice::mode() const {
    // A missing or unknown mode counts as grey. The depth then decides, which mirrors how
    // setMode() selects line art through a grey mode. A scanner without a depth option stays grey.
    const ScanMode m = classifyMode(text(SANE_NAME_SCAN_MODE)).value_or(ScanMode::Gray);
    if (m == ScanMode::Gray && number(SANE_NAME_BIT_DEPTH) == 1.0) return ScanMode::LineArt;
    return m;
}

// Prefers the first choice that classifies as `mode`; line art may fall back to the first grey
// choice at 1 bit. False when neither exists or the backend refuses.
bool ScanDevice::setMode(ScanMode mode) {
    QString exact;
    QString grey;
    for (const QString& v : textChoices(SANE_NAME_SCAN_MODE)) {
        const auto m = classifyMode(v);
        if (m == mode && exact.isEmpty()) exact = v;
        if (m == ScanMode::Gray && grey.isEmpty()) grey = v;
    }
    if (!exact.isEmpty()) {
        if (!setText(SANE_NAME_SCAN_MODE, exact)) return false;
        // Grey and colour at 8 bits per sample, the depth a DIB keeps.
        if (mode != ScanMode::LineArt && depthAllows(8)) setNumber(SANE_NAME_BIT_DEPTH, 8);
        return true;
    }
    if (mode == ScanMode::LineArt && !grey.isEmpty() && depthAllows(1))
        return setText(SANE_NAME_SCAN_MODE, grey) && setNumber(SANE_NAME_BIT_DEPTH, 1);
    return false;
}

// Values in dpi to offer the user; empty when the option is absent or has no constraint.
QList<int> ScanDevice::resolutions() const {
    const SANE_Option_Descriptor* d = nullptr;
    QList<int> list;
    if (findOption(SANE_NAME_SCAN_RESOLUTION, &d) < 0) return list;
    if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        for (int i = 1; i <= d->constraint.word_list[0]; ++i)
            list.append(qRound(toDouble(d->type, d->constraint.word_list[i])));
    } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
        const double lo = toDouble(d->type, d->constraint.range->min);
        const double hi = toDouble(d->type, d->constraint.range->max);
        // A range is thinned out to common values: 75 to 600 gives 75, 100, 150, 200, 300, 400 and
        // 600. A range that holds none of them gives its two ends.
        for (int dpi : {50, 75, 100, 150, 200, 300, 400, 600, 1200, 2400})
            if (dpi >= lo && dpi <= hi) list.append(dpi);
        if (list.isEmpty()) list << qRound(lo) << qRound(hi);
    }
    return list;
}

// 0 when the scanner does not tell its resolution.
int ScanDevice::resolution() const {
    return qRound(number(SANE_NAME_SCAN_RESOLUTION).value_or(0));
}

bool ScanDevice::setResolution(int dpi) {
    const bool x = setNumber(SANE_NAME_SCAN_RESOLUTION, dpi);
    // Scanners with separate vertical resolutions get the same value.
    setNumber(SANE_NAME_SCAN_Y_RESOLUTION, dpi);
    // The horizontal result alone counts, because many scanners have no separate vertical option.
    return x;
}

QStringList ScanDevice::sources() const {
    return textChoices(SANE_NAME_SCAN_SOURCE);
}
QString ScanDevice::source() const {
    return text(SANE_NAME_SCAN_SOURCE);
}
bool ScanDevice::setSource(const QString& s) {
    return setText(SANE_NAME_SCAN_SOURCE, s);
}

// Judged by the wording of the current source: "ADF Duplex" is a feeder and "Flatbed" is not. A
// scanner without a source option reports an empty text and so is none.
bool ScanDevice::isFeeder() const {
    const QString s = source().toLower();
    return s.contains(QLatin1String("feeder")) || s.contains(QLatin1String("adf")) ||
           s.contains(QLatin1String("duplex"));
}

// The limits of the bottom right corner in millimetres. Empty when they are given in another unit,
// such as pixels, or not as a range; setArea() then refuses too.
QRectF ScanDevice::maximumArea() const {
    const SANE_Option_Descriptor* dx = nullptr;
    const SANE_Option_Descriptor* dy = nullptr;
    if (findOption(SANE_NAME_SCAN_BR_X, &dx) < 0 || findOption(SANE_NAME_SCAN_BR_Y, &dy) < 0 ||
        dx->unit != SANE_UNIT_MM || dy->unit != SANE_UNIT_MM ||
        dx->constraint_type != SANE_CONSTRAINT_RANGE ||
        dy->constraint_type != SANE_CONSTRAINT_RANGE)
        return {};
    const double x0 = toDouble(dx->type, dx->constraint.range->min);
    const double y0 = toDouble(dy->type, dy->constraint.range->min);
    return QRectF(x0, y0, toDouble(dx->type, dx->constraint.range->max) - x0,
                  toDouble(dy->type, dy->constraint.range->max) - y0);
}

QRectF ScanDevice::area() const {
    const auto l = number(SANE_NAME_SCAN_TL_X);
    const auto t = number(SANE_NAME_SCAN_TL_Y);
    const auto r = number(SANE_NAME_SCAN_BR_X);
    const auto b = number(SANE_NAME_SCAN_BR_Y);
    // One missing edge makes the area unknown, so no partial rectangle is returned.
    if (!l || !t || !r || !b) return {};
    return QRectF(QPointF(*l, *t), QPointF(*r, *b));
}

bool ScanDevice::setArea(const QRectF& mm) {
    const QRectF max = maximumArea();
    if (max.isEmpty() || mm.isEmpty()) return false;
    // Widen first, so that no backend sees a top left beyond the bottom right.
    setNumber(SANE_NAME_SCAN_BR_X, max.right());
    setNumber(SANE_NAME_SCAN_BR_Y, max.bottom());
    // The first refusal stops the chain and leaves the area partly changed, possibly still
    // widened.
    return setNumber(SANE_NAME_SCAN_TL_X, mm.left()) && setNumber(SANE_NAME_SCAN_TL_Y, mm.top()) &&
           setNumber(SANE_NAME_SCAN_BR_X, mm.right()) &&
           setNumber(SANE_NAME_SCAN_BR_Y, mm.bottom());
}

// Here and for contrast the value is in the scanner's own units, and empty when the option is
// absent or inactive.
std::optional<double> ScanDevice::brightness() const {
    return number(SANE_NAME_BRIGHTNESS);
}
bool ScanDevice::setBrightness(double v) {
    return setNumber(SANE_NAME_BRIGHTNESS, v);
}
std::optional<double> ScanDevice::contrast() const {
    return number(SANE_NAME_CONTRAST);
}
bool ScanDevice::setContrast(double v) {
    return setNumber(SANE_NAME_CONTRAST, v);
}

// Its return type is deduced, so the definition must stay above the methods that use it.
template <typename Call>
auto ScanDevice::timed(Call call) {
    callStarted_ = nowMs();
    // The destructor runs after the call has returned, for void calls too, so the start time is
    // reset on each way out.
    struct Done {
        std::atomic<qint64>& started;
        ~Done() { started = 0; }
    } done{callStarted_};
    return call();
}

qint64 ScanDevice::stalledFor() const {
    // Read once into a local: a call ending between the test and the subtraction would otherwise
    // yield the whole clock value. The time is that of a single call, not of the page.
    const qint64 started = callStarted_;
    return started ? nowMs() - started : 0;
}

// Scans one page and reports it as done, cancelled, out of paper or failed. After cancel() it
// returns at once without touching the scanner, until finish() clears the flag.
ScanPage ScanDevice::scanPage() {
    ScanPage page;
    if (cancelled_) {
        page.result = ScanPage::Result::Cancelled;
        page.status = SANE_STATUS_CANCELLED;
        return page;
    }
    // Read before the start, since a backend may refuse option calls during a scan.
    const int dpi = resolution();
    ScanFrameAssembler frames;
    std::vector<SANE_Byte> buffer(64 * 1024);
    // A page is read to its end, every frame of it, before the scan is ended
    // with sane_cancel(): many backends stop their reader thread in
    // sane_cancel() by cancelling it, which is only safe once it has nothing
    // left to do, and a cancel between the frames of a three-pass scan leaves
    // some backends in the middle of the next scan. A stop asked for while the
    // page is read takes effect once it is read.
    for (;;) {
        // Each turn of the loop reads one frame. A three-pass colour scan takes three turns, one
        // start for each.
        SANE_Status status = timed([&] { return api_.start(handle_); });
        if (status == SANE_STATUS_GOOD) {
            SANE_Parameters params{};
            // The parameters are exact once the scan has started; before that they are an
            // estimate. The number of lines is not tested, as SANE allows -1 for a height not
            // known in advance.
            status = api_.get_parameters(handle_, &params);
            if (status == SANE_STATUS_GOOD &&
                (params.bytes_per_line <= 0 || params.pixels_per_line <= 0)) {
                timed([&] { api_.cancel(handle_); });
                page.error = QStringLiteral("The scan area is empty.");
                return page;
            }
            QByteArray bytes;
            while (status == SANE_STATUS_GOOD) {
                SANE_Int length = 0;
                status = timed([&] {
                    return api_.read(handle_, buffer.data(), SANE_Int(buffer.size()), &length);
                });
                if (status == SANE_STATUS_GOOD)
                    bytes.append(reinterpret_cast<const char*>(buffer.data()), length);
            }
            // End of file is the normal end of a frame. Another status, also one from the start or
            // the parameters, falls through to the failure handling below.
            if (status == SANE_STATUS_EOF) {
                if (!frames.add(params, bytes)) {
                    timed([&] { api_.cancel(handle_); });
                    page.error = QStringLiteral(
                        "The scanner sent a picture of a kind this program "
                        "cannot read.");
                    return page;
                }
                if (!params.last_frame) continue;
                // A stop asked for during the page drops the finished picture.
                if (cancelled_) {
                    page.result = ScanPage::Result::Cancelled;
                    page.status = SANE_STATUS_CANCELLED;
                    return page;
                }
                // The scan is left open in the backend, so that the next call can fetch the next
                // sheet of a feeder. finish() ends it.
                page.result = ScanPage::Result::Done;
                page.dib = frames.packedDib(dpi);
                return page;
            }
        }
        // The backend refused to start or failed while reading: SANE asks for
        // sane_cancel() to end the scan, which also stops a reader the backend
        // may still run (safely, see saneapi.cpp).
        timed([&] { api_.cancel(handle_); });
        page.status = status;
        // A failure after a stop was asked for counts as cancelled, so the user sees no error for
        // it. An empty feeder is the usual end of a batch and gets its own result.
        if (cancelled_ || status == SANE_STATUS_CANCELLED)
            page.result = ScanPage::Result::Cancelled;
        else if (status == SANE_STATUS_NO_DOCS)
            page.result = ScanPage::Result::NoDocuments;
        else
            page.error = api_.statusText(status);
        return page;
    }
}

// Sets the flag and makes no SANE call, so it does not interrupt a read in progress; scanPage()
// looks at the flag between its steps.
void ScanDevice::cancel() {
    cancelled_ = true;
}

// Call it after the last page of a batch, also after a cancelled one: until then further
// scanPage() calls return Cancelled.
void ScanDevice::finish() {
    timed([&] { api_.cancel(handle_); });
    cancelled_ = false;
}

}  // namespace qf::rt
