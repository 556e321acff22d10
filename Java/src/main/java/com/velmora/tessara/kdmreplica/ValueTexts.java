package com.velmora.tessara.kdmreplica;

import java.time.DateTimeException;
import java.time.LocalDateTime;
import java.time.ZoneOffset;
import java.util.Arrays;
import java.util.Base64;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * The text forms of values in documents: Integer and Long (decimal digits, range checked), Double
 * (with the decimal reader whose exactness {@link Decimals} decides), Boolean, Binary (base64) and
 * Date (xs:dateTime), each written one way and read from a String or, without making one, from
 * characters.
 */
final class ValueTexts {
    private ValueTexts() {
    }

    static final long CANONICAL_NAN = Double.doubleToRawLongBits(Double.NaN);

    /** Exact text of a double: Java's round-trip form, "INF", "-INF", "NaN" (see {@link #nanBits}). */
    static String formatDouble(double d) {
        if (d == Double.POSITIVE_INFINITY) {
            return "INF";
        }
        if (d == Double.NEGATIVE_INFINITY) {
            return "-INF";
        }
        return Double.toString(d);
    }

    /** The bits of a NaN whose payload is not the canonical one (written beside "NaN"), or null. */
    static String nanBits(double d) {
        long bits = Double.doubleToRawLongBits(d);
        if (d != d && bits != CANONICAL_NAN) {
            String h = Long.toHexString(bits);
            return "0000000000000000".substring(h.length()) + h;
        }
        return null;
    }


    /** Whether {@code t} is a decimal xs:double: [+-]?(d+(.d*)?|.d+)([eE][+-]?d+)? with ASCII digits d. */
    private static boolean isDecimal(String t) {
        int n = t.length();
        int i = 0;
        if (i < n && (t.charAt(i) == '+' || t.charAt(i) == '-')) {
            i++;
        }
        int digits = 0;
        while (i < n && isDigit(t.charAt(i))) {
            i++;
            digits++;
        }
        if (i < n && t.charAt(i) == '.') {
            i++;
            while (i < n && isDigit(t.charAt(i))) {
                i++;
                digits++;
            }
        }
        if (digits == 0) {
            return false;
        }
        if (i < n && (t.charAt(i) == 'e' || t.charAt(i) == 'E')) {
            i++;
            if (i < n && (t.charAt(i) == '+' || t.charAt(i) == '-')) {
                i++;
            }
            int exp = i;
            while (i < n && isDigit(t.charAt(i))) {
                i++;
            }
            if (i == exp) {
                return false;
            }
        }
        return i == n;
    }

    private static boolean isDigit(char c) {
        return c >= '0' && c <= '9';
    }

    /** @throws IllegalArgumentException for a text that is not an xs:double */
    static double parseDouble(String text, String bits) {
        String t = text.strip();
        double d;
        switch (t) {
            case "INF":
            case "+INF":
                d = Double.POSITIVE_INFINITY;
                break;
            case "-INF":
                d = Double.NEGATIVE_INFINITY;
                break;
            case "NaN":
                d = Double.NaN;
                break;
            default:
                if (!isDecimal(t)) {
                    throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not a Double");
                }
                d = Double.parseDouble(t);
        }
        if (bits != null) {
            long v;
            try {
                v = Long.parseUnsignedLong(bits.strip(), 16);
            } catch (NumberFormatException e) {
                throw new IllegalArgumentException("bits '" + XmlNames.clip(bits) + "' are not 16 hexadecimal digits", e);
            }
            double n = Double.longBitsToDouble(v);
            if (d == d || n == n || bits.strip().length() != 16) {
                throw new IllegalArgumentException("bits '" + XmlNames.clip(bits) + "' are only for a NaN value, given as the"
                        + " 16 hexadecimal digits of a NaN");
            }
            d = n;
        }
        return d;
    }

    /**
     * {@link #parseDouble(String, String)} of the first {@code n} characters of {@code c}: a
     * decimal number without surrounding whitespace or bits is read here, anything else the
     * general way.
     */
    static double parseDouble(char[] c, int n, String bits) {
        if (bits == null) {
            double d = decimal(c, n);
            if (d == d) {
                return d;
            }
        }
        return parseDouble(new String(c, 0, n), bits);
    }

    /**
     * The value of the first {@code n} characters of {@code c} when they are a decimal xs:double
     * (see {@link #isDecimal}) with at most 19 significant digits whose value {@link Decimals}
     * decides; otherwise NaN.
     */
    private static double decimal(char[] c, int n) {
        int i = 0;
        boolean negative = false;
        if (n > 0 && (c[0] == '+' || c[0] == '-')) {
            negative = c[0] == '-';
            i++;
        }
        long w = 0; // the significant digits, unsigned
        int significant = 0;
        int q = 0; // w * 10^q is the value
        boolean anyDigit = false;
        for (boolean fraction = false; i < n; i++) {
            char d = c[i];
            if (isDigit(d)) {
                anyDigit = true;
                if (w != 0 || d != '0') {
                    if (++significant > 19) {
                        return Double.NaN;
                    }
                    w = w * 10 + (d - '0');
                }
                if (fraction) {
                    q--;
                }
            } else if (d == '.' && !fraction) {
                fraction = true;
            } else {
                break;
            }
        }
        if (!anyDigit) {
            return Double.NaN;
        }
        if (i < n && (c[i] == 'e' || c[i] == 'E')) {
            i++;
            boolean negativeExponent = false;
            if (i < n && (c[i] == '+' || c[i] == '-')) {
                negativeExponent = c[i] == '-';
                i++;
            }
            int start = i;
            int e = 0;
            for (; i < n && isDigit(c[i]); i++) {
                if (e < 100_000) { // far beyond any double; the general way reads such exponents
                    e = e * 10 + (c[i] - '0');
                }
            }
            if (i == start) {
                return Double.NaN;
            }
            q += negativeExponent ? -e : e;
        }
        return i == n ? Decimals.toDouble(negative, w, q) : Double.NaN;
    }

    /**
     * {@link #parseInt(String)} of the first {@code n} characters of {@code c}: a sign and up to
     * ten digits are read here, anything else the general way.
     */
    static int parseInt(char[] c, int n) {
        return (int) whole(c, n, false);
    }

    /** {@link #parseLong(String)} of the first {@code n} characters of {@code c}, as {@link #parseInt(char[], int)}. */
    static long parseLong(char[] c, int n) {
        return whole(c, n, true);
    }

    /** A sign and up to ten digits (eighteen when {@code wide}) read here, anything else the general way. */
    private static long whole(char[] c, int n, boolean wide) {
        int i = n > 0 && (c[0] == '+' || c[0] == '-') ? 1 : 0;
        if (n - i >= 1 && n - i <= (wide ? 18 : 10)) {
            long v = 0;
            for (int k = i; k < n && isDigit(c[k]); k++) {
                v = v * 10 + (c[k] - '0');
                if (k == n - 1) {
                    v = c[0] == '-' ? -v : v;
                    if (wide || v >= Integer.MIN_VALUE && v <= Integer.MAX_VALUE) {
                        return v;
                    }
                }
            }
        }
        String t = new String(c, 0, n);
        return wide ? parseLong(t) : parseInt(t);
    }

    /** {@link #parseBoolean(String)} of the first {@code n} characters of {@code c}. */
    static boolean parseBoolean(char[] c, int n) {
        if (n == 1 && (c[0] == '1' || c[0] == '0')) {
            return c[0] == '1';
        }
        if (n == 4 && c[0] == 't' && c[1] == 'r' && c[2] == 'u' && c[3] == 'e') {
            return true;
        }
        if (n == 5 && c[0] == 'f' && c[1] == 'a' && c[2] == 'l' && c[3] == 's' && c[4] == 'e') {
            return false;
        }
        return parseBoolean(new String(c, 0, n));
    }

    /** @throws IllegalArgumentException for a text that is not a 32-bit integer */
    static int parseInt(String text) {
        return (int) whole(text, Integer.MIN_VALUE, Integer.MAX_VALUE, "an Integer");
    }

    /** @throws IllegalArgumentException for a text that is not a 64-bit integer (xs:long) */
    static long parseLong(String text) {
        return whole(text, Long.MIN_VALUE, Long.MAX_VALUE, "a Long");
    }

    /**
     * An optional sign and decimal digits (blanks around them) within {@code [min, max]};
     * {@code what} names the type.
     */
    private static long whole(String text, long min, long max, String what) {
        String t = text.strip();
        int start = t.isEmpty() || t.charAt(0) != '+' && t.charAt(0) != '-' ? 0 : 1;
        boolean digits = start < t.length();
        for (int i = start; i < t.length() && digits; i++) {
            digits = isDigit(t.charAt(i));
        }
        if (digits) {
            NumberFormatException cause = null;
            try {
                long v = Long.parseLong(t.charAt(0) == '+' ? t.substring(1) : t);
                if (v >= min && v <= max) {
                    return v;
                }
            } catch (NumberFormatException e) {
                cause = e;
            }
            throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is outside the range of " + what, cause);
        }
        throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not " + what);
    }

    /** @throws IllegalArgumentException for a text that is not an xs:boolean */
    static boolean parseBoolean(String text) {
        switch (text.strip()) {
            case "true":
            case "1":
                return true;
            case "false":
            case "0":
                return false;
            default:
                throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not a Boolean (true, false, 1 or 0)");
        }
    }

    static String formatBinary(byte[] b) {
        return Base64.getEncoder().encodeToString(b);
    }

    /** The value of each base64 character (A-Z a-z 0-9 + /), -1 for any other below 128. */
    private static final byte[] BASE64 = new byte[128];

    static {
        Arrays.fill(BASE64, (byte) -1);
        String alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < alphabet.length(); i++) {
            BASE64[alphabet.charAt(i)] = (byte) i;
        }
    }

    /** The value of a base64 character, or -1. */
    private static int base64(char c) {
        return c < 128 ? BASE64[c] : -1;
    }

    /**
     * {@link #parseBinary(String)} of the first {@code n} characters of {@code c}: base64 as the
     * writer writes it is decoded here ({@link #decodeBase64}), anything else the general way.
     */
    static byte[] parseBinary(char[] c, int n) {
        byte[] out = new byte[n / 4 * 3];
        int length = decodeBase64(c, n, out);
        return length < 0 ? parseBinary(new String(c, 0, n)) : Arrays.copyOf(out, length);
    }

    /**
     * Decodes the first {@code n} characters of {@code c} into {@code out} (room for {@code n / 4 * 3}
     * bytes) when they are base64 as the writer writes it: groups of four, padded, no whitespace, no
     * stray bits in the padding. Returns the bytes' count; -1 for any other text, which {@link
     * #parseBinary(String)} reads or refuses.
     */
    static int decodeBase64(char[] c, int n, byte[] out) {
        if (n % 4 != 0) {
            return -1;
        }
        if (n == 0) {
            return 0;
        }
        int pad = c[n - 1] == '=' ? c[n - 2] == '=' ? 2 : 1 : 0;
        int o = 0;
        int bad = 0;
        for (int i = 0; i < n - 4; i += 4) {
            int v = base64(c[i]) << 18 | base64(c[i + 1]) << 12 | base64(c[i + 2]) << 6 | base64(c[i + 3]);
            bad |= v; // negative when any character is not base64
            out[o++] = (byte) (v >> 16);
            out[o++] = (byte) (v >> 8);
            out[o++] = (byte) v;
        }
        int i = n - 4;
        int v = base64(c[i]) << 18 | base64(c[i + 1]) << 12 | (pad < 2 ? base64(c[i + 2]) : 0) << 6
                | (pad < 1 ? base64(c[i + 3]) : 0);
        if ((bad | v) < 0 || pad > 0 && (v & (pad == 1 ? 0xFF : 0xFFFF)) != 0) {
            return -1;
        }
        out[o++] = (byte) (v >> 16);
        if (pad < 2) {
            out[o++] = (byte) (v >> 8);
        }
        if (pad < 1) {
            out[o++] = (byte) v;
        }
        return o;
    }

    /** @throws IllegalArgumentException for a text that is not base64 */
    static byte[] parseBinary(String text) {
        String t = text;
        for (int i = 0; i < t.length(); i++) {
            char c = t.charAt(i);
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                StringBuilder b = new StringBuilder(t.length());
                for (int k = 0; k < t.length(); k++) {
                    char d = t.charAt(k);
                    if (d != ' ' && d != '\t' && d != '\n' && d != '\r') {
                        b.append(d);
                    }
                }
                t = b.toString();
                break;
            }
        }
        try {
            return Base64.getDecoder().decode(t);
        } catch (IllegalArgumentException e) {
            throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not base64 binary: " + e.getMessage(), e);
        }
    }

    /** Writes {@code v} as {@code width} decimal digits from {@code at}, and {@code then} after them. */
    private static void putDigits(char[] c, int at, int v, int width, char then) {
        c[at + width] = then;
        for (int i = at + width - 1; i >= at; i--, v /= 10) {
            c[i] = (char) ('0' + v % 10);
        }
    }

    private static void pad(StringBuilder b, long v, int width) {
        String s = Long.toString(v);
        for (int i = s.length(); i < width; i++) {
            b.append('0');
        }
        b.append(s);
    }

    /**
     * A date (milliseconds since 1970 UTC) as an xs:dateTime in UTC with milliseconds, for example
     * {@code 2024-03-01T12:00:00.250Z}. Years before 1 follow XML Schema 1.0, which has no year
     * zero: the proleptic year 0 is written -0001, year -1 is -0002.
     */
    static String formatDate(long millis) {
        long seconds = Math.floorDiv(millis, 1000L);
        int ms = (int) Math.floorMod(millis, 1000L);
        // years 1 to 9999, the days counted into a civil date (March-based years of 400-year eras)
        long days = Math.floorDiv(seconds, 86_400L);
        int time = (int) Math.floorMod(seconds, 86_400L);
        long z = days + 719_468L;
        long era = Math.floorDiv(z, 146_097L);
        int dayOfEra = (int) (z - era * 146_097L);
        int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36_524 - dayOfEra / 146_096) / 365;
        int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
        int mp = (5 * dayOfYear + 2) / 153;
        int month = mp < 10 ? mp + 3 : mp - 9;
        long year = era * 400 + yearOfEra + (month <= 2 ? 1 : 0);
        if (year >= 1 && year <= 9999) {
            char[] c = new char[24];
            putDigits(c, 0, (int) year, 4, '-');
            putDigits(c, 5, month, 2, '-');
            putDigits(c, 8, dayOfYear - (153 * mp + 2) / 5 + 1, 2, 'T');
            putDigits(c, 11, time / 3600, 2, ':');
            putDigits(c, 14, time / 60 % 60, 2, ':');
            putDigits(c, 17, time % 60, 2, '.');
            putDigits(c, 20, ms, 3, 'Z');
            return new String(c);
        }
        LocalDateTime t = LocalDateTime.ofEpochSecond(seconds, 0, ZoneOffset.UTC);
        StringBuilder b = new StringBuilder(24);
        if (year <= 0) {
            b.append('-');
            pad(b, 1 - year, 4);
        } else {
            pad(b, year, 4);
        }
        b.append('-');
        pad(b, t.getMonthValue(), 2);
        b.append('-');
        pad(b, t.getDayOfMonth(), 2);
        b.append('T');
        pad(b, t.getHour(), 2);
        b.append(':');
        pad(b, t.getMinute(), 2);
        b.append(':');
        pad(b, t.getSecond(), 2);
        b.append('.');
        pad(b, ms, 3);
        return b.append('Z').toString();
    }

    /**
     * The milliseconds of a date in the form {@link #formatDate} writes for years 1 to 9999
     * ({@code 2024-03-01T12:00:00.250Z}) in the first {@code n} characters of {@code t}, or
     * Long.MIN_VALUE for any other text, which {@link #parseDate} then reads (and refuses) the
     * general way.
     */
    private static long canonicalDate(char[] t, int n) {
        if (n != 24 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':' || t[19] != '.'
                || t[23] != 'Z') {
            return Long.MIN_VALUE;
        }
        int year = digits(t, 0, 4);
        int month = digits(t, 5, 2);
        int day = digits(t, 8, 2);
        int hour = digits(t, 11, 2);
        int minute = digits(t, 14, 2);
        int second = digits(t, 17, 2);
        int ms = digits(t, 20, 3);
        if (year <= 0 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour < 0
                || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || ms < 0) {
            return Long.MIN_VALUE;
        }
        return ((epochDay(year, month, day) * 24 + hour) * 60 + minute) * 60_000L + second * 1000L + ms;
    }

    private static int daysInMonth(int year, int month) {
        if (month == 2) {
            return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0) ? 29 : 28;
        }
        return month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31;
    }

    /**
     * Days from 1970-01-01 to a date of the proleptic Gregorian calendar with a year from 1: whole
     * 400-year cycles from 0000-03-01, then the years of the cycle and the day of a year that
     * starts in March (so that February's leap day is its last).
     */
    private static long epochDay(int year, int month, int day) {
        int y = month <= 2 ? year - 1 : year;
        int cycle = y / 400;
        int yearOfCycle = y - cycle * 400;
        int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
        int dayOfCycle = yearOfCycle * 365 + yearOfCycle / 4 - yearOfCycle / 100 + dayOfYear;
        return cycle * 146_097L + dayOfCycle - 719_468;
    }

    /** The number written by {@code n} ASCII digits at {@code from}, or -1. */
    private static int digits(char[] t, int from, int n) {
        int v = 0;
        for (int i = from; i < from + n; i++) {
            char c = t[i];
            if (!isDigit(c)) {
                return -1;
            }
            v = v * 10 + (c - '0');
        }
        return v;
    }

    private static final Pattern DATE = Pattern.compile(
            "(-?)(\\d{4,})-(\\d\\d)-(\\d\\d)T(\\d\\d):(\\d\\d):(\\d\\d)(?:\\.(\\d+))?(Z|[+-]\\d\\d:\\d\\d)?");

    /**
     * {@link #parseDate(String)} of the first {@code n} characters of {@code c}: the form written
     * by {@link #formatDate} is read here, anything else the general way.
     */
    static long parseDate(char[] c, int n) {
        long fast = canonicalDate(c, n);
        return fast != Long.MIN_VALUE ? fast : parseDate(new String(c, 0, n));
    }

    /**
     * Milliseconds since 1970 UTC of an xs:dateTime. A time without zone is taken as UTC; digits
     * finer than a millisecond must be zeros.
     *
     * @throws IllegalArgumentException for any other text
     */
    static long parseDate(String text) {
        String t = text.strip();
        long fast = t.length() == 24 ? canonicalDate(t.toCharArray(), 24) : Long.MIN_VALUE;
        if (fast != Long.MIN_VALUE) {
            return fast;
        }
        Matcher m = DATE.matcher(t);
        if (!m.matches()) {
            throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not a Date (xs:dateTime such as"
                    + " 2024-03-01T12:00:00.250Z)");
        }
        try {
            if (m.group(2).length() > 10) {
                throw new IllegalArgumentException("the year is out of range");
            }
            long xsdYear = Long.parseLong(m.group(2));
            if (xsdYear == 0) {
                throw new IllegalArgumentException("there is no year 0000 (the year before 0001 is -0001)");
            }
            long year = m.group(1).isEmpty() ? xsdYear : 1 - xsdYear;
            if (year < -999_999_998L || year > 999_999_998L) {
                throw new IllegalArgumentException("the year is out of range");
            }
            int hour = Integer.parseInt(m.group(5));
            int minute = Integer.parseInt(m.group(6));
            int second = Integer.parseInt(m.group(7));
            String frac = m.group(8) == null ? "" : m.group(8);
            int ms = 0;
            for (int i = 0; i < frac.length(); i++) {
                int d = frac.charAt(i) - '0';
                if (i < 3) {
                    ms = ms * 10 + d;
                } else if (d != 0) {
                    throw new IllegalArgumentException("it is more precise than a millisecond");
                }
            }
            for (int i = frac.length(); i < 3; i++) {
                ms *= 10;
            }
            boolean endOfDay = hour == 24;
            if (endOfDay && (minute != 0 || second != 0 || ms != 0)) {
                throw new IllegalArgumentException("hour 24 is only allowed as 24:00:00");
            }
            LocalDateTime local = LocalDateTime.of((int) year, Integer.parseInt(m.group(3)),
                    Integer.parseInt(m.group(4)), endOfDay ? 0 : hour, minute, second);
            long seconds = local.toEpochSecond(ZoneOffset.UTC) + (endOfDay ? 86400 : 0);
            String zone = m.group(9);
            if (zone != null && !zone.equals("Z")) {
                int zh = Integer.parseInt(zone.substring(1, 3));
                int zm = Integer.parseInt(zone.substring(4, 6));
                if (zh > 14 || zm > 59 || (zh == 14 && zm != 0)) {
                    throw new IllegalArgumentException("time zone " + zone + " is out of range");
                }
                int offset = (zh * 3600 + zm * 60) * (zone.charAt(0) == '-' ? -1 : 1);
                seconds -= offset;
            }
            // (seconds + 1) * 1000 - (1000 - ms) reaches Long.MIN_VALUE without overflowing on the way
            return seconds < 0 && ms > 0 ? Math.addExact(Math.multiplyExact(seconds + 1, 1000L), ms - 1000L)
                    : Math.addExact(Math.multiplyExact(seconds, 1000L), ms);
        } catch (DateTimeException | ArithmeticException e) {
            throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not a valid Date: " + e.getMessage(), e);
        } catch (IllegalArgumentException e) {
            throw new IllegalArgumentException("'" + XmlNames.clip(text) + "' is not a valid Date: " + e.getMessage(), e);
        }
    }
}
