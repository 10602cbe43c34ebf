// libFuzzer entry for the update feed's JSON reader: every input is read within the feed's
// bounds, as the plug-in reads an answer, and wherever the framework's own parser can be asked
// without harm, the two must agree: what the reader accepts the framework reads to the same
// values, and what it refuses the framework refuses too, but for the misread numbers.
#include "online/SignedFeed.h"
#include "readers/BoundedJson.h"
#include "readers/SameJsonValue.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// The framework's parser recurses once per bracket, and overflows a signed integer on a long run
// of digits: a minus followed by any character and then digits counts that character as one, and
// an exponent's digits go into an int. A minus at the end of the text makes it read on past the
// end, into whatever follows (after a zero inside the input, the rest of the input).
bool frameworkCanReadSafely (const uint8_t* data, size_t size, const juce::String& text)
{
    constexpr int maxDigitRun = 12, maxExponentRun = 9;
    if (std::memchr (data, 0, size) != nullptr || text.trimEnd().endsWithChar ('-'))
        return false;

    int brackets = 0, digitRun = 0;
    bool afterExponent = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c >= '0' && c <= '9')
        {
            if (++digitRun > (afterExponent ? maxExponentRun : maxDigitRun))
                return false;
            continue;
        }

        const bool sign = (c == '+' || c == '-') && digitRun == 0;
        afterExponent = c == 'e' || c == 'E' || (afterExponent && sign);
        digitRun = 0;
        if ((c == '[' || c == '{') && ++brackets > ivra::online::maxFeedNesting)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // As the transport turns an answer into text.
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto read = ivra::readers::readJson (text, { ivra::online::maxFeedBytes, ivra::online::maxFeedNesting });

    if (! read.accepted() && ! read.value.isVoid())
        std::abort();

    if (! frameworkCanReadSafely (data, size, text))
        return 0;

    juce::var expected;
    const bool frameworkReads = juce::JSON::parse (text, expected).wasOk();

    if (read.accepted() && ! (frameworkReads && krobtest::sameJsonValue (read.value, expected)))
        std::abort();
    if (! read.accepted() && frameworkReads && read.refusal != ivra::readers::JsonRefusal::malformedNumber)
        std::abort();
    return 0;
}
