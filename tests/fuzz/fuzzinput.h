#pragma once
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Takes a fuzzer's bytes apart: small choices first, then texts.
class FuzzInput {
  public:
    FuzzInput(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    uint8_t byte() { return p_ < end_ ? *p_++ : 0; }
    bool empty() const { return p_ >= end_; }
    // The rest as UTF-8 (invalid bytes become replacement characters).
    QString restUtf8() {
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(p_), end_ - p_);
        p_ = end_;
        return s;
    }
    // The rest as UTF-16 units, any value (lone surrogate halves included).
    QString restUtf16() {
        QString s;
        while (end_ - p_ >= 2) {
            s += QChar(char16_t(p_[0] | (p_[1] << 8)));
            p_ += 2;
        }
        p_ = end_;
        return s;
    }
    // Up to `max` bytes of UTF-8 up to the next 0xFF byte.
    QString fieldUtf8(size_t max) {
        const uint8_t* start = p_;
        while (p_ < end_ && *p_ != 0xFF && size_t(p_ - start) < max) ++p_;
        const QString s = QString::fromUtf8(reinterpret_cast<const char*>(start), p_ - start);
        if (p_ < end_ && *p_ == 0xFF) ++p_;
        return s;
    }

  private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// A broken property: say what and stop, so the fuzzer keeps the input.
[[noreturn]] inline void fuzzFail(const char* what, const QString& detail) {
    std::fprintf(stderr, "property broken: %s\n  %s\n", what, detail.toUtf8().constData());
    std::abort();
}
