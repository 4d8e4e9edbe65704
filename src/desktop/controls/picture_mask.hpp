// Picture masks of the stored column definitions ("EditFormat") checked with
// PCRE2. A mask is a small pattern language of its own:
//   #  a digit                  ?  a letter
//   &  a letter (upper case)    ~  a letter (lower case)
//   @  any character            !  any character (upper case)
//   ;x the character x itself   *n x  exactly n times x; *x any number of x
//   [..] an optional part       {a,b} one of the alternatives
// every other character stands for itself. The mask is turned into one
// anchored regular expression once; letters match in either case, since the
// case conversions are a typing aid and not a condition on the value.
#pragma once

#include <memory>
#include <string>

namespace vor {

class TcPictureMask {
public:
    //! An empty mask accepts everything; a mask that does not parse raises
    //! a developer error naming it.
    explicit TcPictureMask(const std::string& aMask);
    ~TcPictureMask();
    TcPictureMask(const TcPictureMask&) = delete;
    TcPictureMask& operator=(const TcPictureMask&) = delete;

    const std::string& Mask() const noexcept { return fMask; }
    //! The regular expression the mask became (empty for an empty mask).
    const std::string& Pattern() const noexcept { return fPattern; }
    //! Whether the whole text fits the mask; the empty text always does (an
    //! empty value is the required check's business).
    bool Matches(const std::string& aText) const;

    //! The regular expression of a mask; raises for an unbalanced one.
    static std::string ToPattern(const std::string& aMask);

private:
    struct TCode;
    std::string fMask;
    std::string fPattern;
    std::unique_ptr<TCode> fCode;
};

} // namespace vor
