/*
 * Maps the processor's JUCE parameters to CLAP parameters and converts values between JUCE's
 * normalised 0..1 form and the real values CLAP passes. build walks the processor's parameters
 * once, hashing each string id into a CLAP id, taking range bounds and flags, and keeps a list of
 * (id, position) pairs sorted by id for find. The other methods look entries up with at or find,
 * then fill info, turn values into text and back, and apply host values. build must run before any
 * lookup.
 */
#include "clap/ClapParameters.h"

#include "parameters/ParameterTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace solbrak
{
namespace
{
const juce::NormalisableRange<float>* rangeOf (const juce::AudioProcessorParameter* p) noexcept
{
    if (auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (p))
        return &ranged->getNormalisableRange();
    return nullptr;
}

juce::String stringIdOf (const juce::AudioProcessorParameter* p)
{
    if (auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (p))
        return withId->paramID;
    return juce::String (p->getParameterIndex());
}

// Copies UTF-8 text into a fixed buffer without splitting a multi-byte character.
void copyUtf8 (const juce::String& text, char* dest, uint32_t size) noexcept
{
    if (size == 0)
        return;
    const char* src = text.toRawUTF8();
    const size_t length = std::strlen (src);
    size_t n = std::min<size_t> (length, size - 1);
    // Backs n up over continuation bytes (10xxxxxx) so the cut falls before a lead byte: "a€" (61
    // E2 82 AC) into 3 bytes starts at n = 2, steps back from 0x82 to 1, and copies "a". When the
    // whole text fits, n equals length and nothing is trimmed.
    while (n > 0 && n < length && (static_cast<unsigned char> (src[n]) & 0xc0) == 0x80)
        --n;
    std::memcpy (dest, src, n);
    dest[n] = 0;
}

// CLAP ids are hashes of the string ids; two that met would make a host mix up two parameters
// for good, since hosts store the ids in their projects. So the table is checked as it compiles.
constexpr bool clapIdsAreUnique()
{
    for (int i = 0; i < numParameters; ++i)
        for (int j = i + 1; j < numParameters; ++j)
            if (clapParamIdFor (idOf (i)) == clapParamIdFor (idOf (j)))
                return false;
    return true;
}
static_assert (clapIdsAreUnique(), "two parameter ids hash to the same CLAP id");
} // namespace

double ClapParam::toReal (float normalised) const noexcept
{
    // Clamped first so a value out of 0..1 cannot leave the range; a parameter with no range
    // passes the normalised value through as its real value.
    normalised = juce::jlimit (0.0f, 1.0f, normalised);
    if (auto* range = rangeOf (param))
        return range->snapToLegalValue (range->convertFrom0to1 (normalised));
    return normalised;
}

float ClapParam::toNormalised (double real) const noexcept
{
    // Clamps to the published bounds, then snaps to a legal value before normalising, so a stepped
    // parameter given 2.4 lands on its nearest step.
    const auto clamped = (float) juce::jlimit (minValue, maxValue, real);
    if (auto* range = rangeOf (param))
        return range->convertTo0to1 (range->snapToLegalValue (clamped));
    return clamped;
}

bool ClapParameterTable::build (juce::AudioProcessor& processor)
{
    params.clear();
    sortedIds.clear();

    const auto& all = processor.getParameters();
    params.reserve ((size_t) all.size());
    for (auto* p : all)
    {
        ClapParam entry;
        entry.param = p;
        entry.index = p->getParameterIndex();
        // A parameter without a string id is hashed from its index written as text.
        entry.id = clapParamIdFor (stringIdOf (p).toRawUTF8());

        if (auto* range = rangeOf (p))
        {
            entry.minValue = range->start;
            entry.maxValue = range->end;
        }
        entry.defaultValue = entry.toReal (p->getDefaultValue());

        if (p->isAutomatable())
            entry.flags |= CLAP_PARAM_IS_AUTOMATABLE;
        if (p->isDiscrete() || p->isBoolean())
            entry.flags |= CLAP_PARAM_IS_STEPPED;
        // A bypass is stepped too, whatever its own discreteness says.
        if (p == processor.getBypassParameter())
            entry.flags |= CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED;

        params.push_back (entry);
        // Stores the position in params, not the JUCE index, so find can index params directly.
        sortedIds.emplace_back (entry.id, (int) params.size() - 1);
    }

    // Sorting puts equal ids next to each other, so adjacent_find returning end means every id is
    // unique; the table is filled either way.
    std::sort (sortedIds.begin(), sortedIds.end());
    return std::adjacent_find (sortedIds.begin(), sortedIds.end(),
                               [] (const auto& a, const auto& b) { return a.first == b.first; })
           == sortedIds.end();
}

const ClapParam* ClapParameterTable::at (int index) const noexcept
{
    return juce::isPositiveAndBelow (index, size()) ? &params[(size_t) index] : nullptr;
}

const ClapParam* ClapParameterTable::find (clap_id id) const noexcept
{
    // Pairs order by id, then position; positions are never negative, so (id, 0) sorts at or
    // before every entry with that id and lower_bound lands on the first one.
    const auto it = std::lower_bound (sortedIds.begin(), sortedIds.end(), std::make_pair (id, 0));
    return it != sortedIds.end() && it->first == id ? &params[(size_t) it->second] : nullptr;
}

bool ClapParameterTable::fillInfo (uint32_t index, clap_param_info_t& info) const noexcept
{
    const auto* p = at ((int) index);
    if (p == nullptr)
        return false;

    std::memset (&info, 0, sizeof (info));
    info.id = p->id;
    info.flags = p->flags;
    // The cookie is the entry's own address, which readInputEvents uses instead of find; it stays
    // valid only while params is not rebuilt.
    info.cookie = const_cast<ClapParam*> (p);
    copyUtf8 (p->param->getName (CLAP_NAME_SIZE), info.name, sizeof (info.name));
    info.module[0] = 0;
    info.min_value = p->minValue;
    info.max_value = p->maxValue;
    info.default_value = p->defaultValue;
    return true;
}

double ClapParameterTable::currentValue (const ClapParam& p) const noexcept
{
    return p.toReal (p.param->getValue());
}

bool ClapParameterTable::valueToText (const ClapParam& p, double value, char* display, uint32_t size) const
{
    if (display == nullptr || size == 0 || ! std::isfinite (value))
        return false;
    // getText is asked for at most size - 1 characters, leaving room for the terminator that
    // copyUtf8 writes.
    copyUtf8 (p.param->getText (p.toNormalised (value), (int) size - 1), display, size);
    return true;
}

bool ClapParameterTable::textToValue (const ClapParam& p, const char* display, double& value) const
{
    if (display == nullptr)
        return false;
    // getValueForText yields a normalised value; toReal turns it into the real value, and a
    // non-finite result is refused.
    value = p.toReal (p.param->getValueForText (juce::String::fromUTF8 (display)));
    return std::isfinite (value);
}

void ClapParameterTable::applyFromHost (const ClapParam& p, double realValue) const noexcept
{
    if (! std::isfinite (realValue))
        return;
    const float normalised = p.toNormalised (realValue);
    // An unchanged value is neither set nor announced, so a host repeating a value causes no
    // listener calls.
    if (normalised == p.param->getValue())
        return;
    p.param->setValue (normalised);
    // The listeners include ClapPlugin's audioProcessorParameterChanged, where isHostEcho keeps
    // this value from going back to the host.
    p.param->sendValueChangedMessageToListeners (normalised);
}
} // namespace solbrak
