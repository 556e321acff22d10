package com.velmora.tessara.kdmreplica;

import java.math.BigDecimal;

/**
 * Decimal values: their text form, their stored form, their equality key and the digit limits an
 * attribute may put on them.
 *
 * <p>The text form is that of {@code xs:decimal}: an optional sign, digits with at most one
 * decimal point, at least one digit, no exponent ("1E3" is refused: {@code xs:decimal} has none).
 * A value is written back as {@link BigDecimal#toPlainString()}, with the scale it was given
 * (1.10 stays "1.10"). The stored form has a scale of 0 or more, so that its text reads back as
 * the very same value: a value of negative scale (1E+3, made in Java) is stored as 1000. Zero has
 * no sign: "-0.0" is stored and written as "0.0".
 */
final class DecimalTexts {
    private DecimalTexts() {
    }

    /** The stored form of a decimal: its scale made 0 when it is negative, the value unchanged. */
    static BigDecimal stored(BigDecimal v) {
        return v.scale() < 0 ? v.setScale(0) : v;
    }

    /** The text a decimal is written as: its plain digits, scale kept. */
    static String format(BigDecimal v) {
        return v.toPlainString();
    }

    /**
     * The stored form of an {@code xs:decimal} text (surrounding white space ignored).
     *
     * @throws IllegalArgumentException naming the text when it is none
     */
    static BigDecimal parse(String text) {
        String t = text.strip();
        int i = t.isEmpty() || t.charAt(0) != '+' && t.charAt(0) != '-' ? 0 : 1;
        int digits = 0;
        int points = 0;
        boolean exponent = false;
        for (int k = i; k < t.length(); k++) {
            char c = t.charAt(k);
            if (c >= '0' && c <= '9') {
                digits++;
            } else if (c == '.') {
                points++;
            } else {
                exponent |= (c == 'e' || c == 'E') && digits > 0;
                points = 2; // not a decimal
            }
        }
        if (digits == 0 || points > 1) {
            throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not a Decimal" + (exponent
                    ? " (a decimal is written without an exponent, as in 1000 or 0.001)" : ""));
        }
        return stored(new BigDecimal(t));
    }

    /** {@link #parse(String)} of the first {@code n} characters of {@code c}. */
    static BigDecimal parse(char[] c, int n) {
        return parse(new String(c, 0, n));
    }

    /** A key equal for equal numbers whatever their scale (1.0 and 1.00). */
    static BigDecimal key(BigDecimal v) {
        return v.signum() == 0 ? BigDecimal.ZERO : v.stripTrailingZeros();
    }

    /**
     * The digits of a value as {@code xs:totalDigits} counts them: those of the least integer i
     * with v = i * 10^-n, n &gt;= 0 (0.050 has 1, 100 has 3).
     */
    static int totalDigits(BigDecimal v) {
        BigDecimal k = key(v);
        return k.scale() < 0 ? k.precision() - k.scale() : k.precision();
    }

    /** The digits of its fraction as {@code xs:fractionDigits} counts them, trailing zeros left out. */
    static int fractionDigits(BigDecimal v) {
        return Math.max(0, key(v).scale());
    }

    /**
     * Why a stored value of {@code def} (a list's elements each) breaks its digit limits, as "holds
     * ..., which has ..."; null when it keeps them or is no decimal.
     */
    static String objection(AttributeDef def, Object stored) {
        return def.type != AttributeType.Decimal ? null : objection(def.totalDigits, def.fractionDigits, stored);
    }

    /** {@link #objection(AttributeDef, Object)} for the limits {@code total} (0: none) and {@code fraction} (-1: none). */
    static String objection(int total, int fraction, Object stored) {
        if (total <= 0 && fraction < 0 || stored == null) {
            return null;
        }
        BigDecimal[] all = stored instanceof BigDecimal[] ? (BigDecimal[]) stored : new BigDecimal[] {(BigDecimal) stored};
        for (int i = 0; i < all.length; i++) {
            BigDecimal v = all[i];
            String what = "holds " + (stored instanceof BigDecimal ? "" : "as element " + i + " ") + format(v) + ", which has ";
            if (total > 0 && totalDigits(v) > total) {
                return what + totalDigits(v) + " digits, more than the " + total + " of its totalDigits";
            }
            if (fraction >= 0 && fractionDigits(v) > fraction) {
                return what + fractionDigits(v) + " fraction digits, more than the " + fraction + " of its fractionDigits";
            }
        }
        return null;
    }
}
