#pragma once
// TimeSignatureChoice: the time signature a groove is re-timed to: "Original"
// (the sequence's own), "Host" (the host's), or one of thirteen signatures,
// each with variants (letters A, B, C, ...) that say which beats of a source
// bar fill the beats of a target bar. Stored as one normalised parameter
// value of index choice * 20 + variant.
class SimpleString;

class TimeSignatureChoice {
public:
    static constexpr int kOriginal = 0;
    static constexpr int kHost = 1;
    static constexpr int kChoiceCount = 15;

    TimeSignatureChoice() = default;
    TimeSignatureChoice(int choice, int variant) { set(choice, variant); }

    void set(int choice, int variant);
    int getChoice() const { return choice_; }
    int getVariant() const { return variant_; }
    // 4/4 for "Original", "Host" and choices outside the table.
    void getSignature(int* numerator, int* denominator) const;
    float toParameterValue() const;
    void fromParameterValue(float value);

private:
    int choice_ = 0;
    int variant_ = 0;
};

int variantCount(int choice);
// Appends "Original", "Host", or the signature ("5/8" with slash, else "5-8")
// and, for variants 0 or more, " " and the variant's letter.
void timeSignatureChoiceText(int choice, int variant, SimpleString* out, bool slash);
// The choice of a signature (0 when it is not in the table).
void choiceFromSignature(TimeSignatureChoice* out, int numerator, int denominator, int variant);
float barLengthInQuarters(int choice);
// The beat map of a choice's variant: the source offsets (in quarters for /4,
// eighths for /8) of the target bar's beats, and their count; null when the
// choice or variant has none.
const signed char* beatMap(int choice, int variant, int* count);
