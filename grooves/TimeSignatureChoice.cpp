/*
 * Turns a time signature choice into a table row, a parameter value, a label, a bar length or a
 * beat map. The rows of kChoices are addressed by choice number, and beatMaps() decodes their
 * digit strings on first use into a table that lives until the program ends. Choices 0 and 1 have
 * no maps of their own, so most lookups first ask inTable() and fall back to 4/4. The class
 * methods work on choice_ and variant_, while the free functions take the choice as an argument
 * and keep no state.
 */
#include "TimeSignatureChoice.h"

#include "SimpleString.h"
#include "ValueConversions.h"

namespace {

struct ChoiceInfo {
    int numerator;
    int denominator;
    // Must equal the number of texts in maps, because beatMap() checks a variant against this
    // field and not against the decoded counts.
    int variants;
    const char* maps;  // the variants' maps, one text per variant, separated by '|'
};

// Choices 2..14; "Original" re-times with the 4/4 maps.
const ChoiceInfo kChoices[15] = {
    {4, 4, 8, nullptr},
    {4, 4, 1, nullptr},
    {2, 4, 4, "01|03|23|12"},
    {3, 4, 8, "213|010|030|023|201|203|310|103"},
    {4, 4, 8, "0103|0123|0323|0321|2103|2123|2301|2303"},
    {5, 4, 4, "03212|01020|21300|12031"},
    {6, 4, 4, "012323|030123|230123|012323"},
    {7, 4, 8, "0123032|0102030|2102320|0312132|2012021|0201031|3103231|3231030"},
    {5, 8, 7, "40257|01247|01065|45267|01467|23545|23047"},
    {6, 8, 6, "013237|017237|015257|057457|237677|637217"},
    {7, 8, 7, "0563152|0125474|4165672|4523750|0125672|2355674|6701752"},
    {9, 8, 8, "012567205|453567201|014565225|453567215|063507415|670527465|232561245|013517405"},
    {11, 8, 10, "01234567207|01234567027|01234567303|01234567217|01234566205|45224567207|45034567407|"
                "45672362023|23034567245|67214527207"},
    {12, 8, 6, "013237013237|013237017237|013237417237|013237053637|013637013637|013237013673"},
    {13, 8, 9, "4523016406707|0123456706701|0123456724707|0123456747521|0123456706701|0123456726747|"
                "4503254706701|6723456700503|6743650726507"},
};

// The beat maps decoded once into a flat table: [choice][variant][beat].
struct BeatMaps {
    // Sized for the largest rows: ten variants (11/8) and thirteen beats (13/8). The constructor
    // does not check these limits, so a longer map or an extra variant needs larger dimensions
    // here and in counts.
    signed char beats[15][10][13];
    int counts[15][10];
    BeatMaps() : beats(), counts()
    {
        // Starts at 2 because the first two rows have a null maps pointer, which the text loop
        // would read through.
        for (int c = 2; c < 15; ++c) {
            const char* text = kChoices[c].maps;
            int variant = 0;
            int beat = 0;
            for (; *text; ++text) {
                if (*text == '|') {
                    // A separator closes a variant: for "01\|03\|23\|12" the first one stores a
                    // count of 2 for variant 0, and the next digits go to variant 1.
                    counts[c][variant++] = beat;
                    beat = 0;
                } else {
                    beats[c][variant][beat++] = static_cast<signed char>(*text - '0');
                }
            }
            // The last variant has no separator after it, so its count is stored here.
            counts[c][variant] = beat;
        }
    }
};

const BeatMaps& beatMaps()
{
    static const BeatMaps maps;
    return maps;
}

bool inTable(int choice) { return choice >= 2 && choice <= 14; }

} // namespace

void TimeSignatureChoice::set(int choice, int variant)
{
    choice_ = choice;
    // Only negative variants are corrected; there is no upper limit here, and the choice is taken
    // as it is.
    variant_ = variant > 0 ? variant : 0;
}

void TimeSignatureChoice::getSignature(int* numerator, int* denominator) const
{
    int n = inTable(choice_) ? kChoices[choice_].numerator : 4;
    int d = inTable(choice_) ? kChoices[choice_].denominator : 4;
    if (numerator)
        *numerator = n;
    if (denominator)
        *denominator = d;
}

float TimeSignatureChoice::toParameterValue() const
{
    // Twenty slots per choice, so the variant must stay below 20 to come back unchanged: choice 5
    // with variant 3 gives index 103, which fromParameterValue() splits into 5 and 3 again.
    return indexToParameterValue(choice_ * 20 + variant_);
}

void TimeSignatureChoice::fromParameterValue(float value)
{
    int index = parameterValueToIndex(value);
    choice_ = index / 20;
    variant_ = index % 20;
    if (variant_ < 0)
        variant_ = 0;
    // 299 is the last slot of choice 14 (14 * 20 + 19). A higher index keeps its choice number but
    // has no variant.
    if (index > 299) {
        variant_ = -1;
        return;
    }
    int limit = variantCount(choice_) - 1;
    // Slots beyond a choice's variants fall back to its last one: index 119 is choice 5 with
    // variant 19, and as 5/4 has four variants it becomes 3.
    if (variant_ > limit)
        variant_ = limit;
}

int variantCount(int choice)
{
    return choice >= 0 && choice < TimeSignatureChoice::kChoiceCount ? kChoices[choice].variants : 0;
}

void timeSignatureChoiceText(int choice, int variant, SimpleString* out, bool slash)
{
    if (!out)
        return;
    if (choice == TimeSignatureChoice::kOriginal) {
        out->append("Original");
        return;
    }
    if (choice == TimeSignatureChoice::kHost) {
        out->append("Host");
        return;
    }
    TimeSignatureChoice value(choice, 0);
    int numerator, denominator;
    value.getSignature(&numerator, &denominator);
    out->appendFormat(slash ? "%d/%d" : "%d-%d", numerator, denominator);
    if (variant >= 0)
        out->appendFormat(" %c", 'A' + variant);
}

void choiceFromSignature(TimeSignatureChoice* out, int numerator, int denominator, int variant)
{
    if (!out)
        return;
    int choice = 0;
    // The search starts at 2 so that 4/4 finds its own row 4 and not "Original", which holds the
    // same numbers. It stops at the first hit.
    for (int c = 2; c <= 14 && !choice; ++c)
        if (kChoices[c].numerator == numerator && kChoices[c].denominator == denominator)
            choice = c;
    out->set(choice, variant);
}

float barLengthInQuarters(int choice)
{
    if (!inTable(choice))
        return 4.0f;
    // Scales the beats to quarters: 7/8 gives 7 * 4 / 8 = 3.5.
    return static_cast<float>(kChoices[choice].numerator) * 4.0f / static_cast<float>(kChoices[choice].denominator);
}

const signed char* beatMap(int choice, int variant, int* count)
{
    // Redirected before the range check, so "Original" is held to the eight variants of row 4.
    // "Host" is not redirected and gets null.
    if (choice == TimeSignatureChoice::kOriginal)
        choice = 4;
    if (!inTable(choice) || variant < 0 || variant >= kChoices[choice].variants) {
        if (count)
            *count = 0;
        return nullptr;
    }
    if (count)
        *count = beatMaps().counts[choice][variant];
    return beatMaps().beats[choice][variant];
}
