/*
 * Does arithmetic on polynomials of up to eight float coefficients, lowest power first, and finds
 * their real and complex roots. Sums, differences and products are built in a local array before
 * being stored, so the target may also be an operand, and zero top coefficients are trimmed
 * afterwards. Root finding picks a method by effective degree: a division, the quadratic formula,
 * Newton's method with a closed-form fallback for cubics, and from degree 4 the eigenvalues of a
 * companion matrix. That last path balances the matrix, reduces it to Hessenberg form and runs the
 * QR iteration, in this order and on the same storage.
 */
#include "Polynomial.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kPolyMaxCoefficients = 8;
// Leading dimension of the companion matrix: the largest degree is 7, one
// spare row and column as the eigenvalue routines were written for.
constexpr int kPolyMatrixDim = 8;

// Bounds a count outside 1..8 without changing the polynomial, so loops over the result stay
// within the eight slots. A count of 0 reads as a constant made of coefficient 0.
int polyUsedCount(const Polynomial& p)
{
    return std::clamp<int>(p.count, 1, kPolyMaxCoefficients);
}

// Coefficient k when it is in use, else 0.
float polyCoefficientOrZero(const Polynomial& p, int k)
{
    return k < polyUsedCount(p) ? p.coefficients[k] : 0.0f;
}

// ---------------------------------------------------------------------------
// Eigenvalues of a real general matrix (the EISPACK path rg -> balanc, elmhes,
// hqr, eigenvalues only). Matrices are stored by columns with leading
// dimension nm; the helpers below index them from 1, as the routines were
// published, so the loops can be checked against them line by line.

struct PolyColumnMatrix {
    double* data;
    int nm;
    // With nm = 8, element (2,1) is data[1] and element (1,2) is data[8].
    double& operator()(int i, int j) const { return data[(i - 1) + (j - 1) * nm]; }
};

// A sign of zero, negative zero included, counts as positive.
double polySignOf(double magnitude, double sign)
{
    return sign >= 0.0 ? std::fabs(magnitude) : -std::fabs(magnitude);
}

// Balancing: isolates eigenvalues where possible and scales rows and columns
// by powers of the radix so that their norms are close.
void polyBalance(int n, PolyColumnMatrix a, int& low, int& igh, double* scale)
{
    const double radix = 16.0;
    const double b2 = radix * radix;
    int k = 1;
    int l = n;
    int j = 0;
    int m = 0;

    auto exchange = [&](int jj, int mm) {
        scale[mm - 1] = jj;
        if (jj == mm)
            return;
        // Swapping the columns and the matching rows together is a similarity transformation and
        // keeps the eigenvalues. The ranges stop at l and start at k because the entries left out
        // are already zero in both lines.
        for (int i = 1; i <= l; ++i)
            std::swap(a(i, jj), a(i, mm));
        for (int i = k; i <= n; ++i)
            std::swap(a(jj, i), a(mm, i));
    };

    // Rows isolating an eigenvalue are pushed down.
    bool searching = true;
    while (searching) {
        searching = false;
        for (int jj = 1; jj <= l; ++jj) {
            j = l + 1 - jj;
            bool isolated = true;
            for (int i = 1; i <= l; ++i) {
                if (i == j)
                    continue;
                if (a(j, i) != 0.0) {
                    isolated = false;
                    break;
                }
            }
            // Row j is zero apart from its diagonal within the active part, so that diagonal is an
            // eigenvalue. The search restarts after each hit because removing a row and column can
            // isolate another. A quartic with constant term 0 gives a zero first companion row,
            // and its root 0 is split off here.
            if (isolated) {
                m = l;
                exchange(j, m);
                // Every row has been isolated, so nothing is left to scale or iterate on.
                if (l == 1) {
                    low = k;
                    igh = l;
                    return;
                }
                l = l - 1;
                searching = true;
                break;
            }
        }
    }

    // Columns isolating an eigenvalue are pushed left.
    searching = true;
    while (searching) {
        searching = false;
        for (j = k; j <= l; ++j) {
            bool isolated = true;
            for (int i = k; i <= l; ++i) {
                if (i == j)
                    continue;
                if (a(i, j) != 0.0) {
                    isolated = false;
                    break;
                }
            }
            if (isolated) {
                m = k;
                exchange(j, m);
                k = k + 1;
                searching = true;
                break;
            }
        }
    }

    for (int i = k; i <= l; ++i)
        scale[i - 1] = 1.0;

    // Iterative scaling of the submatrix k..l.
    bool noconv = true;
    while (noconv) {
        noconv = false;
        for (int i = k; i <= l; ++i) {
            double c = 0.0;
            double r = 0.0;
            for (j = k; j <= l; ++j) {
                if (j == i)
                    continue;
                c += std::fabs(a(j, i));
                r += std::fabs(a(i, j));
            }
            // A zero norm cannot be balanced, and the scaling loops below would never end with
            // one.
            if (c == 0.0 || r == 0.0)
                continue;
            double g = r / radix;
            double f = 1.0;
            const double s = c + r;
            // With c = 1 and r = 1024, g is 64, so one pass gives f = 16 and c = 256. The row is
            // then divided by 16 and the column multiplied by 16, which brings the norms to 64 and
            // 16. Powers of 16 change only the exponent, so the scaling adds no rounding.
            while (c < g) {
                f *= radix;
                c *= b2;
            }
            g = r * radix;
            while (c >= g) {
                f /= radix;
                c /= b2;
            }
            // Scaling is applied only if it lowers the combined norm by more than 5 percent;
            // otherwise tiny gains could keep the outer loop going.
            if ((c + r) / f >= 0.95 * s)
                continue;
            g = 1.0 / f;
            scale[i - 1] *= f;
            noconv = true;
            for (j = k; j <= n; ++j)
                a(i, j) *= g;
            for (j = 1; j <= l; ++j)
                a(j, i) *= f;
        }
    }
    low = k;
    igh = l;
}

// Reduction of rows and columns low..igh to upper Hessenberg form by
// stabilised elementary similarity transformations.
void polyReduceToHessenberg(int n, int low, int igh, PolyColumnMatrix a)
{
    const int la = igh - 1;
    const int kp1 = low + 1;
    // A range of one or two rows already has Hessenberg form.
    if (la < kp1)
        return;
    for (int m = kp1; m <= la; ++m) {
        const int mm1 = m - 1;
        double x = 0.0;
        int i = m;
        // The largest entry on or below the subdiagonal becomes the pivot, which keeps the
        // multipliers at magnitude 1 or less and limits the growth of rounding errors.
        for (int j = m; j <= igh; ++j) {
            if (std::fabs(a(j, mm1)) > std::fabs(x)) {
                x = a(j, mm1);
                i = j;
            }
        }
        if (i != m) {
            for (int j = mm1; j <= n; ++j)
                std::swap(a(i, j), a(m, j));
            for (int j = 1; j <= igh; ++j)
                std::swap(a(j, i), a(j, m));
        }
        if (x == 0.0)
            continue;
        for (i = m + 1; i <= igh; ++i) {
            double y = a(i, mm1);
            if (y == 0.0)
                continue;
            y /= x;
            // The multiplier stays in the position that is mathematically zero now. The QR routine
            // starts its norm at the subdiagonal and clears the entries it needs below it, so the
            // leftovers do no harm.
            a(i, mm1) = y;
            for (int j = m; j <= n; ++j)
                a(i, j) -= y * a(m, j);
            // Adding column i to column m with the same factor undoes the row operation from the
            // other side; without it the eigenvalues would change.
            for (int j = 1; j <= igh; ++j)
                a(j, m) += y * a(j, i);
        }
    }
}

// Eigenvalues of an upper Hessenberg matrix by the shifted double-step QR
// iteration. Returns 0, or the index of the eigenvalue that did not converge
// within 30 n iterations (eigenvalues above that index are then in wr, wi).
int polyHessenbergQr(int n, int low, int igh, PolyColumnMatrix h, double* wr, double* wi)
{
    int ierr = 0;
    double norm = 0.0;
    int k = 1;
    // Eigenvalues isolated by the balancing, and the matrix norm.
    for (int i = 1; i <= n; ++i) {
        // Row i is summed from column i - 1, the subdiagonal, so leftover multipliers stay out of
        // the norm.
        for (int j = k; j <= n; ++j)
            norm += std::fabs(h(i, j));
        k = i;
        if (i >= low && i <= igh)
            continue;
        wr[i - 1] = h(i, i);
        wi[i - 1] = 0.0;
    }

    int en = igh;
    // Sum of the exceptional shifts taken off the diagonal so far; it must be added back to each
    // eigenvalue found.
    double t = 0.0;
    // This budget is shared by all eigenvalues rather than granted to each: 120 steps for n = 4.
    int itn = 30 * n;
    double p = 0.0, q = 0.0, r = 0.0, s = 0.0, w = 0.0, x = 0.0, y = 0.0, zz = 0.0;

    while (en >= low) {
        int its = 0;
        const int na = en - 1;
        const int enm2 = na - 1;
        for (;;) {
            // Look for a single small subdiagonal element.
            int l = low;
            // Scans upward from en for a subdiagonal entry so small that adding it to its diagonal
            // neighbours changes nothing in double precision. Rows l..en can then be treated as a
            // separate block. The test for l == low comes first because no entry of the active
            // part lies above it.
            for (int ll = low; ll <= en; ++ll) {
                l = en + low - ll;
                if (l == low)
                    break;
                s = std::fabs(h(l - 1, l - 1)) + std::fabs(h(l, l));
                // Both neighbours can be zero, as in a companion matrix whose next-to-top
                // coefficient is 0, so the matrix norm then sets the scale.
                if (s == 0.0)
                    s = norm;
                const double tst1 = s;
                const double tst2 = tst1 + std::fabs(h(l, l - 1));
                if (tst2 == tst1)
                    break;
            }
            x = h(en, en);
            if (l == en) {
                // One root found.
                wr[en - 1] = x + t;
                wi[en - 1] = 0.0;
                en = na;
                break;
            }
            y = h(na, na);
            w = h(en, na) * h(na, en);
            if (l == na) {
                // Two roots found.
                p = (y - x) / 2.0;
                q = p * p + w;
                zz = std::sqrt(std::fabs(q));
                x = x + t;
                if (q >= 0.0) {
                    // Adding the root with the sign of p avoids cancellation; the other eigenvalue
                    // then follows from the quotient w / zz.
                    zz = p + polySignOf(zz, p);
                    wr[na - 1] = x + zz;
                    wr[en - 1] = wr[na - 1];
                    if (zz != 0.0)
                        wr[en - 1] = x - w / zz;
                    wi[na - 1] = 0.0;
                    wi[en - 1] = 0.0;
                } else {
                    // A negative q means a conjugate pair, stored with the positive imaginary part
                    // first.
                    wr[na - 1] = x + p;
                    wr[en - 1] = x + p;
                    wi[na - 1] = zz;
                    wi[en - 1] = -zz;
                }
                en = enm2;
                break;
            }
            // The budget is spent; en is at least 1 here, so the caller can tell this from
            // success.
            if (itn == 0)
                return en;
            // Ordinary shifts can cycle without converging, so the 11th and 21st steps on the same
            // eigenvalue use artificial ones. The diagonal is moved by x, and t remembers it.
            if (its == 10 || its == 20) {
                // Exceptional shift.
                t += x;
                for (int i = low; i <= en; ++i)
                    h(i, i) -= x;
                s = std::fabs(h(en, na)) + std::fabs(h(na, enm2));
                x = 0.75 * s;
                y = x;
                w = -0.4375 * s * s;
            }
            ++its;
            --itn;
            // Look for two consecutive small subdiagonal elements.
            int m = l;
            for (int mm = l; mm <= enm2; ++mm) {
                m = enm2 + l - mm;
                zz = h(m, m);
                r = x - zz;
                s = y - zz;
                // Entries below row l failed the smallness test, so this divisor is not zero. p, q
                // and r are proportional to the first column of the double-shifted matrix, which
                // lets a complex pair of shifts be applied in real arithmetic.
                p = (r * s - w) / h(m + 1, m) + h(m, m + 1);
                q = h(m + 1, m + 1) - zz - r - s;
                r = h(m + 2, m + 1);
                s = std::fabs(p) + std::fabs(q) + std::fabs(r);
                p /= s;
                q /= s;
                r /= s;
                // Must stop before the test below, which reads row and column m - 1, outside the
                // block.
                if (m == l)
                    break;
                const double tst1 = std::fabs(p) *
                    (std::fabs(h(m - 1, m - 1)) + std::fabs(zz) + std::fabs(h(m + 1, m + 1)));
                const double tst2 = tst1 + std::fabs(h(m, m - 1)) * (std::fabs(q) + std::fabs(r));
                if (tst2 == tst1)
                    break;
            }
            const int mp2 = m + 2;
            for (int i = mp2; i <= en; ++i) {
                h(i, i - 2) = 0.0;
                if (i != mp2)
                    h(i, i - 3) = 0.0;
            }
            // Double QR step on rows l..en and columns m..en.
            for (k = m; k <= na; ++k) {
                // The final reflection covers only two rows, because row k + 2 would lie beyond
                // en.
                const bool notlas = k != na;
                if (k != m) {
                    p = h(k, k - 1);
                    q = h(k + 1, k - 1);
                    r = notlas ? h(k + 2, k - 1) : 0.0;
                    x = std::fabs(p) + std::fabs(q) + std::fabs(r);
                    // The column is already zero here, so there is nothing to eliminate and
                    // dividing by x would fail.
                    if (x == 0.0)
                        continue;
                    p /= x;
                    q /= x;
                    r /= x;
                }
                // s takes the sign of p so that the addition below cannot cancel.
                s = polySignOf(std::sqrt(p * p + q * q + r * r), p);
                if (k != m)
                    h(k, k - 1) = -s * x;
                else if (l != m)
                    h(k, k - 1) = -h(k, k - 1);
                p += s;
                x = p / s;
                y = q / s;
                zz = r / s;
                q /= p;
                r /= p;
                // Below row k + 3 these columns hold only zeros. Rows and columns outside l..en
                // are left alone because only eigenvalues are wanted, not the full triangular
                // form.
                const int jlast = std::min(en, k + 3);
                if (!notlas) {
                    for (int j = k; j <= en; ++j) {
                        p = h(k, j) + q * h(k + 1, j);
                        h(k, j) -= p * x;
                        h(k + 1, j) -= p * y;
                    }
                    for (int i = l; i <= jlast; ++i) {
                        p = x * h(i, k) + y * h(i, k + 1);
                        h(i, k) -= p;
                        h(i, k + 1) -= p * q;
                    }
                } else {
                    for (int j = k; j <= en; ++j) {
                        p = h(k, j) + q * h(k + 1, j) + r * h(k + 2, j);
                        h(k, j) -= p * x;
                        h(k + 1, j) -= p * y;
                        h(k + 2, j) -= p * zz;
                    }
                    for (int i = l; i <= jlast; ++i) {
                        p = x * h(i, k) + y * h(i, k + 1) + zz * h(i, k + 2);
                        h(i, k) -= p;
                        h(i, k + 1) -= p * q;
                        h(i, k + 2) -= p * r;
                    }
                }
            }
        }
    }
    return ierr;
}

// Eigenvalues of a real general matrix: 0 on success, 10 n when n exceeds the
// leading dimension, else the index of the eigenvalue that did not converge.
int polyRealEigenvalues(int nm, int n, double* a, double* wr, double* wi)
{
    if (n > nm)
        return 10 * n;
    PolyColumnMatrix m{a, nm};
    double scale[kPolyMatrixDim];
    int low = 1;
    int igh = n;
    polyBalance(n, m, low, igh, scale);
    polyReduceToHessenberg(n, low, igh, m);
    return polyHessenbergQr(n, low, igh, m, wr, wi);
}

// Slots from count upward keep their old values, which is harmless because readers stop at the
// count.
void polyStoreTrimmed(Polynomial& target, const float* values, int count)
{
    for (int k = 0; k < count; ++k)
        target.coefficients[k] = values[k];
    target.count = count;
    target.trim();
}

} // namespace

// At least one coefficient stays, so the zero polynomial is a single 0. For example, {1, 2, 0, 0}
// shrinks to a count of 2.
void Polynomial::trim()
{
    count = std::clamp<int32_t>(count, 1, kPolyMaxCoefficients);
    // NaN compares unequal to 0 and so stays.
    while (count > 1 && coefficients[count - 1] == 0.0f)
        --count;
}

// Applies the rule of trim without modifying the object; the zero polynomial has degree 0.
int32_t Polynomial::effectiveDegree() const
{
    int32_t n = polyUsedCount(*this);
    while (n > 1 && coefficients[n - 1] == 0.0f)
        --n;
    return n - 1;
}

void Polynomial::assign(const Polynomial& source)
{
    // The count is copied unclamped, so findRoots still rejects a copy whose source had a count
    // out of range.
    count = source.count;
    const int n = polyUsedCount(source);
    for (int k = 0; k < n; ++k)
        coefficients[k] = source.coefficients[k];
}

void Polynomial::sum(const Polynomial& a, const Polynomial& b)
{
    const int n = std::max(polyUsedCount(a), polyUsedCount(b));
    float result[kPolyMaxCoefficients];
    for (int k = 0; k < n; ++k)
        result[k] = polyCoefficientOrZero(a, k) + polyCoefficientOrZero(b, k);
    // Above the shorter operand the longer one's coefficient is taken as it is
    // (x + 0 is x for every float, -0 aside, so the sum above gives the same).
    const Polynomial& longer = polyUsedCount(a) >= polyUsedCount(b) ? a : b;
    const int shorter = std::min(polyUsedCount(a), polyUsedCount(b));
    for (int k = shorter; k < n; ++k)
        result[k] = longer.coefficients[k];
    polyStoreTrimmed(*this, result, n);
}

void Polynomial::add(const Polynomial& other)
{
    sum(*this, other);
}

Polynomial& Polynomial::difference(const Polynomial& a, const Polynomial& b)
{
    const int na = polyUsedCount(a);
    const int nb = polyUsedCount(b);
    const int n = std::max(na, nb);
    float result[kPolyMaxCoefficients];
    for (int k = 0; k < n; ++k) {
        if (k < na && k < nb)
            result[k] = a.coefficients[k] - b.coefficients[k];
        else if (k < na)
            result[k] = a.coefficients[k];
        else
            result[k] = -b.coefficients[k];
    }
    polyStoreTrimmed(*this, result, n);
    return *this;
}

void Polynomial::subtract(const Polynomial& other)
{
    difference(*this, other);
}

void Polynomial::product(const Polynomial& a, const Polynomial& b)
{
    const int na = polyUsedCount(a);
    const int nb = polyUsedCount(b);
    float result[kPolyMaxCoefficients] = {};
    // A product needs na + nb - 1 slots: counts 4 and 5 just fit, while 5 and 5 would need nine
    // and give the zero polynomial. The stored counts decide, so untrimmed zeros at the top use up
    // capacity too.
    if (na + nb > kPolyMaxCoefficients + 1) {
        for (float& c : coefficients)
            c = 0.0f;
        count = 1;
        return;
    }
    for (int i = 0; i < nb; ++i)
        for (int j = 0; j < na; ++j)
            result[i + j] += a.coefficients[j] * b.coefficients[i];
    for (int k = 0; k < kPolyMaxCoefficients; ++k)
        coefficients[k] = result[k];
    count = na + nb - 1;
    trim();
}

// Returns the coefficient divided out, so {2, 4} becomes {0.5, 1} and returns 4. A top coefficient
// of 0 returns 0 and leaves everything unchanged.
float Polynomial::makeMonic()
{
    const int n = polyUsedCount(*this);
    const float h = coefficients[n - 1];
    if (h == 0.0f)
        return 0.0f;
    const float inverse = 1.0f / h;
    // Set directly, since multiplying by the rounded inverse might miss 1 slightly.
    coefficients[n - 1] = 1.0f;
    for (int k = 0; k < n - 1; ++k)
        coefficients[k] *= inverse;
    return h;
}

// Returns the number of roots written, 0 for a constant, or -1 for a bad count, a non-finite
// coefficient or an iteration that did not converge. Both arrays need room for the effective
// degree, at most 7, and may be partly filled after a failure.
int Polynomial::findRoots(double* re, double* im) const
{
    if (count < 1 || count > kPolyMaxCoefficients)
        return -1;
    for (int k = 0; k < count; ++k)
        if (!std::isfinite(coefficients[k]))
            return -1;
    const int n = effectiveDegree();
    if (n == 0)
        return 0;
    const double h = coefficients[n];
    if (n == 1) {
        re[0] = -coefficients[0] / h;
        im[0] = 0.0;
        return 1;
    }
    if (n == 2) {
        solveQuadratic(coefficients[1] / h, coefficients[0] / h, re, im);
        return 2;
    }
    if (n == 3) {
        const double inverse = 1.0 / h;
        solveCubic(coefficients[2] * inverse, coefficients[1] * inverse,
                   coefficients[0] * inverse, re, im);
        return 3;
    }
    // Ones below the diagonal and the negated, normalised coefficients in the last column make a
    // matrix whose characteristic polynomial is this one divided by its top coefficient. For x^4 -
    // 1 the last column is (1, 0, 0, 0) and the eigenvalues are 1, -1, i and -i.
    double matrix[kPolyMatrixDim * kPolyMatrixDim] = {};
    PolyColumnMatrix companion{matrix, kPolyMatrixDim};
    const float hf = coefficients[n];
    for (int j = 1; j < n; ++j)
        companion(j + 1, j) = 1.0;
    for (int j = 0; j < n; ++j)
        companion(j + 1, n) = static_cast<double>(-coefficients[j] / hf);
    const int ierr = polyRealEigenvalues(kPolyMatrixDim, n, matrix, re, im);
    return ierr == 0 ? n : -1;
}

// Solves x^2 + a x + b = 0. Real roots come larger first: a = -3, b = 2 gives 2 and 1. A complex
// pair comes with the positive imaginary part first.
void solveQuadratic(double a, double b, double re[2], double im[2])
{
    const double d = a * a - 4.0 * b;
    if (d < 0.0) {
        const double half = std::sqrt(-d) / 2.0;
        re[0] = -a / 2.0;
        re[1] = -a / 2.0;
        im[0] = half;
        im[1] = -half;
    } else {
        const double root = std::sqrt(d);
        re[0] = (-a + root) / 2.0;
        re[1] = (-a - root) / 2.0;
        im[0] = 0.0;
        im[1] = 0.0;
    }
}

// Solves x^3 + a x^2 + b x + c = 0 by finding one real root with Newton's method and dividing it
// out. If ten evaluations do not settle, as with a = 6, b = 11, c = 6, the closed form takes over.
void solveCubic(double a, double b, double c, double re[3], double im[3])
{
    double x = -30.0;
    double next = x;
    double residual = 0.0;
    for (int evaluation = 1; evaluation <= 10; ++evaluation) {
        const double xa = x + a;
        const double p = (xa * x + b) * x + c;
        // The derivative 3x^2 + 2ax + b, built from the Horner terms already at hand.
        const double slope = (x + xa) * x + (xa * x + b);
        // A root hit exactly stays put even where the slope vanishes.
        next = p == 0.0 ? x : x - p / slope;
        // The residual belongs to x, while next is already one Newton step further, so the
        // accepted root is refined once beyond the point tested.
        residual = std::fabs(p);
        if (residual <= 0.01)
            break;
        x = next;
    }
    // A NaN residual (a vanishing slope on the way) counts as not settled.
    if (!(residual <= 0.01) || !std::isfinite(next)) {
        solveCubicClosedForm(a, b, c, re, im);
        return;
    }
    const double r = next;
    re[0] = r;
    im[0] = 0.0;
    // Synthetic division leaves x^2 + (a + r) x + (b + r (a + r)). With a = 30, b = 1, c = 30 the
    // start value -30 is itself a root, the quotient is x^2 + 1, and the other roots are i and -i.
    solveQuadratic(a + r, b + r * (a + r), re + 1, im + 1);
}

void solveCubicClosedForm(double a, double b, double c, double re[3], double im[3])
{
    const double q = (a * a - 3.0 * b) / 9.0;
    const double r = (2.0 * a * a * a - 9.0 * a * b + 27.0 * c) / 54.0;
    const double a3 = a / 3.0;
    const double q3 = q * q * q;
    // Three distinct real roots. q3 exceeds r * r here, so it is positive and the acos argument
    // lies strictly between -1 and 1. For a = 6, b = 11, c = 6, r is 0 and the roots come out as
    // -3, -1 and -2.
    if (r * r - q3 < 0.0) {
        const double theta = std::acos(r / std::sqrt(q3));
        const double scale = -2.0 * std::sqrt(q);
        re[0] = scale * std::cos(theta / 3.0) - a3;
        re[1] = scale * std::cos((theta + 6.2831853) / 3.0) - a3;
        re[2] = scale * std::cos((theta - 6.2831853) / 3.0) - a3;
        im[0] = im[1] = im[2] = 0.0;
        return;
    }
    // Adding the magnitude of r avoids cancellation, and the sign is restored afterwards. For x^3
    // - 1, r = -0.5 gives big = 1 and bb = 0: the real root 1 and the pair -0.5 with imaginary
    // parts of about 0.866 and -0.866.
    double big = std::cbrt(std::sqrt(r * r - q3) + std::fabs(r));
    if (r > 0.0)
        big = -big;
    // B = Q / A with A signed, so that A + B is the real root.
    const double bb = std::fabs(big) > 1e-9 ? q / big : 0.0;
    re[0] = big + bb - a3;
    im[0] = 0.0;
    re[1] = -(big + bb) / 2.0 - a3;
    re[2] = re[1];
    im[1] = 0.8660254 * (big - bb);
    im[2] = -0.8660254 * (big - bb);
}
