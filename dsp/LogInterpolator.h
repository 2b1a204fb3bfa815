#pragma once
// A value interpolated logarithmically between two end values.
class LogInterpolator {
public:
    float end[2] = {0.0f, 0.0f}; // base-10 logarithms of the end values
    float value = 1.0f;
    float position = 0.0f;

    void setPosition(float p);
    // Stores log10(max(1e-4, value)).
    void setEndValue(int index, float endValue);
    void setEndDb(int index, float dB);

private:
    void update();
};
