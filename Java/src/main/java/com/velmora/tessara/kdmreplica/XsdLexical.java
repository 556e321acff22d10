package com.velmora.tessara.kdmreplica;

import java.math.BigDecimal;
import java.time.LocalDate;
import java.time.LocalTime;
import java.time.ZoneOffset;
import java.util.Base64;
import java.util.Date;
import java.util.HexFormat;
import java.util.Set;

/**
 * Values in the lexical forms of a user's documents: the text of an element or XML attribute read
 * into the value {@code Instance.setValue} takes, and a stored value written back as text, by the
 * built-in XSD type {@link Facets#builtin} names (or the attribute type's own form when it names
 * none). Dates, times and date-times each keep their own form; a time zone read is applied (the
 * value is kept in UTC) and the text written carries none. Decimals are kept and written exactly,
 * binaries as hex or base64 as their type says. Whitespace is normalised as the type (or the
 * facets' {@code whiteSpace}) says before a value is parsed.
 */
final class XsdLexical {
    private XsdLexical() {
    }

    /** Built-in string types whose values are collapsed; "normalizedString" is replaced, "string" preserved. */
    private static final Set<String> COLLAPSED = Set.of("token", "language", "Name", "NCName", "NMTOKEN",
            "NMTOKENS", "ID", "IDREF", "IDREFS", "ENTITY", "ENTITIES", "anyURI", "QName", "NOTATION");
    /** The built-in date and time types, each with the parts its lexical form has. */
    private static final Set<String> YEARS = Set.of("dateTime", "dateTimeStamp", "date", "gYear", "gYearMonth");
    private static final Set<String> MONTHS = Set.of("dateTime", "dateTimeStamp", "date", "gYearMonth", "gMonth",
            "gMonthDay");
    private static final Set<String> DAYS = Set.of("dateTime", "dateTimeStamp", "date", "gMonthDay", "gDay");
    private static final Set<String> TIMES = Set.of("dateTime", "dateTimeStamp", "time");

    /** The parts of the lexical form of one date or time type (an unknown one has dateTime's). */
    private static final class DateForm {
        final String name;
        final boolean year;
        final boolean month;
        final boolean day;
        final boolean time;

        DateForm(String builtin) {
            name = YEARS.contains(builtin) || MONTHS.contains(builtin) || DAYS.contains(builtin)
                    || TIMES.contains(builtin) ? builtin : "dateTime";
            year = YEARS.contains(name);
            month = MONTHS.contains(name);
            day = DAYS.contains(name);
            time = TIMES.contains(name);
        }
    }

    /** The built-in type an attribute's values are spelled as: its facets' one, else its type's own. */
    static String builtin(AttributeDef def) {
        String b = def.facets.builtin;
        if (b != null) {
            return b;
        }
        switch (def.type) {
            case Integer: return "int";
            case Long: return "long";
            case Double: return "double";
            case Decimal: return "decimal";
            case Boolean: return "boolean";
            case Date: return "dateTime";
            case Binary: return "base64Binary";
            default: return "string";
        }
    }

    /** The text as the whitespace rule of the attribute's values leaves it. */
    static String normalise(AttributeDef def, String text) {
        return new Form(def).normalise(text);
    }

    /**
     * The value of one (normalised) text, in the form {@code Instance.setValue} takes for a single
     * value of the attribute's type.
     *
     * @throws IllegalArgumentException naming the attribute, the text and the form it lacks
     */
    static Object parse(AttributeDef def, String text) {
        return new Form(def).parse(text);
    }

    /**
     * How the texts of one attribute's values are read, found once for a reader of many: the
     * built-in type they are spelled as and the whitespace rule that applies to them.
     */
    static final class Form {
        final AttributeDef def;
        final String builtin;
        final Facets.Whitespace whitespace;
        private final DateForm date;
        /** The date or time text last read, kept for the next (a form is read by one thread). */
        private final DateText dateText;

        Form(AttributeDef def) {
            this.def = def;
            this.builtin = builtin(def);
            this.date = def.type == AttributeType.Date ? new DateForm(builtin) : null;
            this.dateText = date == null ? null : new DateText();
            this.whitespace = def.type != AttributeType.String || COLLAPSED.contains(builtin)
                    ? Facets.Whitespace.COLLAPSE : builtin.equals("normalizedString")
                    && def.facets.whitespace == Facets.Whitespace.PRESERVE ? Facets.Whitespace.REPLACE
                    : def.facets.whitespace;
        }

        /** The text as the whitespace rule leaves it (the same String when the rule changes nothing). */
        String normalise(String text) {
            return FacetChecks.whitespace(whitespace, text);
        }

        /**
         * The value of one (normalised) text, in the form {@code Instance.setValue} takes for a
         * single value of the attribute's type.
         *
         * @throws IllegalArgumentException naming the attribute, the text and the form it lacks
         */
        Object parse(String text) {
            String b = builtin;
            try {
                switch (def.type) {
                    case String:
                        return text;
                    case Integer:
                    case Long: {
                        long v = shortWhole(text);
                        if (v == NONE) {
                            need(isInteger(text), text, def, b);
                            try {
                                v = Long.parseLong(text.startsWith("+") ? text.substring(1) : text);
                            } catch (NumberFormatException e) {
                                throw refused(def, text, "is outside the range of a Long (64 bits)");
                            }
                        }
                        if (def.type == AttributeType.Integer && v != (int) v) {
                            throw refused(def, text, "is outside the range of an Integer (32 bits)");
                        }
                        return def.type == AttributeType.Integer ? (Object) (int) v : (Object) v;
                    }
                    case Decimal:
                        BigDecimal d = shortDecimal(text);
                        if (d != null) {
                            return d;
                        }
                        need(isDecimal(text, 0, text.length()), text, def, b);
                        return new BigDecimal(text.endsWith(".") ? text.substring(0, text.length() - 1) : text);
                    case Double:
                        need(isDouble(text), text, def, b);
                        return text.endsWith("INF") ? (text.startsWith("-") ? Double.NEGATIVE_INFINITY
                                : Double.POSITIVE_INFINITY) : Double.parseDouble(text);
                    case Boolean:
                        if (text.equals("true") || text.equals("1")) {
                            return Boolean.TRUE;
                        }
                        if (text.equals("false") || text.equals("0")) {
                            return Boolean.FALSE;
                        }
                        throw refused(def, text, "is not an xs:boolean (true, false, 1 or 0)");
                    case Date:
                        return new Date(millis(def, b, date, dateText, text));
                    case Binary:
                        if (b.equals("hexBinary")) {
                            if (text.length() % 2 != 0) {
                                throw refused(def, text, "is not an xs:hexBinary (an even number of hex digits)");
                            }
                            return HexFormat.of().parseHex(text);
                        }
                        String base64 = text.replace(" ", "");
                        if (base64.length() % 4 != 0) {
                            throw refused(def, text, "is not an xs:base64Binary (groups of four characters, '=' padding"
                                    + " the last)");
                        }
                        return Base64.getDecoder().decode(base64);
                    default:
                        throw new IllegalStateException("attribute '" + def.qualifiedName() + "' (" + def.type
                                + ") holds no text values");
                }
            } catch (IllegalArgumentException | java.time.DateTimeException e) {
                if (e instanceof ValueText) {
                    throw e;
                }
                throw refused(def, text, "is not an xs:" + b + ": " + e.getMessage());
            }
        }
    }

    /** A refusal of a text: its message names the attribute, the text and why. */
    static final class ValueText extends IllegalArgumentException {
        private static final long serialVersionUID = 1L;

        ValueText(String message) {
            super(message);
        }
    }

    private static ValueText refused(AttributeDef def, String text, String why) {
        return new ValueText("the value '" + XmlNames.clip(text) + "' of '" + def.qualifiedName() + "' " + why);
    }

    private static void need(boolean lexical, String text, AttributeDef def, String builtin) {
        if (!lexical) {
            throw refused(def, text, "is not an xs:" + builtin);
        }
    }

    /** Whether the text is an xs:integer's lexical form: {@code [+-]?[0-9]+}. */
    private static boolean isInteger(String t) {
        int from = t.startsWith("+") || t.startsWith("-") ? 1 : 0;
        return t.length() > from && digits(t, from, t.length()) == t.length();
    }

    /** Whether {@code t[from, to)} is an xs:decimal's lexical form: {@code [+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)}. */
    private static boolean isDecimal(String t, int from, int to) {
        int i = from < to && (t.charAt(from) == '+' || t.charAt(from) == '-') ? from + 1 : from;
        int whole = digits(t, i, to);
        if (whole < to && t.charAt(whole) == '.') {
            int fraction = digits(t, whole + 1, to);
            return fraction == to && (whole > i || fraction > whole + 1);
        }
        return whole == to && whole > i;
    }

    /** What {@link #shortWhole} answers for a text it does not read. */
    private static final long NONE = Long.MIN_VALUE;

    /**
     * The value of an xs:integer's lexical form of up to 18 digits, checked and read in one pass;
     * {@link #NONE} for any other text (the long way then reads it or words what is wrong).
     */
    static long shortWhole(String t) {
        int n = t.length();
        int i = n > 0 && (t.charAt(0) == '+' || t.charAt(0) == '-') ? 1 : 0;
        if (i == n || n - i > 18) {
            return NONE;
        }
        long v = 0;
        for (; i < n; i++) {
            int d = t.charAt(i) - '0';
            if (d < 0 || d > 9) {
                return NONE;
            }
            v = 10 * v + d;
        }
        return t.charAt(0) == '-' ? -v : v;
    }

    /**
     * The value of an xs:decimal's lexical form of up to 18 characters, its scale the digits after
     * the point, checked and read in one pass without a String or array on the way; null for any
     * other text (the long way then reads it or words what is wrong).
     */
    static BigDecimal shortDecimal(String t) {
        int n = t.length();
        if (n == 0 || n > 18) {
            return null;
        }
        int i = t.charAt(0) == '+' || t.charAt(0) == '-' ? 1 : 0;
        long unscaled = 0;
        int digits = 0;
        int scale = -1; // no point yet
        for (; i < n; i++) {
            int d = t.charAt(i) - '0';
            if (d >= 0 && d <= 9) {
                unscaled = 10 * unscaled + d;
                digits++;
                scale += scale >= 0 ? 1 : 0;
            } else if (d == '.' - '0' && scale < 0) {
                scale = 0;
            } else {
                return null;
            }
        }
        return digits == 0 ? null : BigDecimal.valueOf(t.charAt(0) == '-' ? -unscaled : unscaled, Math.max(scale, 0));
    }

    /** Whether the text is an xs:double's lexical form: a decimal with an optional exponent, INF, -INF or NaN. */
    private static boolean isDouble(String t) {
        if (t.equals("INF") || t.equals("-INF") || t.equals("NaN")) {
            return true;
        }
        int e = Math.max(t.indexOf('e'), t.indexOf('E'));
        if (e < 0) {
            return isDecimal(t, 0, t.length());
        }
        int exponent = e + 1 < t.length() && (t.charAt(e + 1) == '+' || t.charAt(e + 1) == '-') ? e + 2 : e + 1;
        return isDecimal(t, 0, e) && exponent < t.length() && digits(t, exponent, t.length()) == t.length();
    }

    /** The index of the first character from {@code from} (before {@code to}) that is no ASCII digit; {@code to} when all are. */
    private static int digits(String t, int from, int to) {
        int i = from;
        while (i < to && t.charAt(i) >= '0' && t.charAt(i) <= '9') {
            i++;
        }
        return i;
    }

    /**
     * The parts of a text of a date or time type, read by its lexical form: year digits (with a
     * sign), month, day, hour, minute, second, fraction (with its dot) and zone, each where that
     * form has it; {@link #matches} false when the text has not the form.
     */
    private static final class DateText {
        private String t;
        private int i;
        int yearFrom;
        int yearTo;
        int month;
        int day;
        int hour;
        int minute;
        int second;
        /** Where ".ddd" stands, or -1. */
        int fractionFrom;
        int fractionTo;
        /** -1, 1 for a zone given with a sign; 0 for none or Z. */
        int sign;
        int zoneHours;
        int zoneMinutes;

        /** Reads {@code t} afresh as of {@code form}: whether it has the form. */
        boolean matches(DateForm form, String t) {
            this.t = t;
            i = 0;
            yearFrom = -1;
            fractionFrom = -1;
            month = day = hour = minute = second = yearTo = fractionTo = sign = zoneHours = zoneMinutes = 0;
            return read(form) && i == t.length();
        }

        private boolean read(DateForm form) {
            if (form.year) {
                int from = i;
                literal('-');
                int to = digits(t, i, t.length());
                if (to - i < 4 || to - i > 4 && t.charAt(i) == '0') { // no leading zero beyond four digits
                    return false;
                }
                yearFrom = from;
                yearTo = to;
                i = to;
            } else if (!form.time && !(literal('-') && literal('-') && (!form.name.equals("gDay") || literal('-')))) {
                return false;
            }
            if (form.month && ((month = (yearFrom >= 0 ? literal('-') : true) ? two() : -1) < 0)) {
                return false;
            }
            if (form.day && ((day = (form.name.equals("gDay") || literal('-')) ? two() : -1) < 0)) {
                return false;
            }
            if (form.time) {
                if (!form.name.equals("time") && !literal('T') || (hour = two()) < 0 || !literal(':') || (minute = two()) < 0
                        || !literal(':') || (second = two()) < 0) {
                    return false;
                }
                if (literal('.')) {
                    fractionFrom = i - 1;
                    fractionTo = digits(t, i, t.length());
                    if (fractionTo == i) {
                        return false;
                    }
                    i = fractionTo;
                }
            }
            if (literal('Z')) {
                return true;
            }
            if (i < t.length() && (t.charAt(i) == '+' || t.charAt(i) == '-')) {
                sign = t.charAt(i++) == '-' ? -1 : 1;
                return (zoneHours = two()) >= 0 && literal(':') && (zoneMinutes = two()) >= 0;
            }
            return true;
        }

        private boolean literal(char c) {
            if (i < t.length() && t.charAt(i) == c) {
                i++;
                return true;
            }
            return false;
        }

        /** The two digits at the cursor as a number, or -1. */
        private int two() {
            if (i + 2 > t.length() || digits(t, i, i + 2) != i + 2) {
                return -1;
            }
            i += 2;
            return (t.charAt(i - 2) - '0') * 10 + t.charAt(i - 1) - '0';
        }
    }

    /** Milliseconds since 1970 UTC of a text of a date or time type (a time on 1970-01-01). */
    private static long millis(AttributeDef def, String b, DateForm form, DateText m, String text) {
        if (!m.matches(form, text)) {
            throw refused(def, text, "is not an xs:" + b);
        }
        boolean hasTime = b.equals("time") || b.startsWith("dateTime");
        boolean hasDay = !b.equals("time");
        // up to 9 characters cannot overflow; a longer year fails as the String form names it
        int year = m.yearFrom < 0 ? 0 : m.yearTo - m.yearFrom <= 9 ? Integer.parseInt(text, m.yearFrom, m.yearTo, 10)
                : Integer.parseInt(text.substring(m.yearFrom, m.yearTo));
        LocalDate day = !hasDay ? LocalDate.of(1970, 1, 1) : LocalDate.of(
                b.startsWith("g") && !b.startsWith("gYear") ? 1972 : year,
                b.equals("gYear") || b.equals("gDay") ? 1 : m.month,
                b.startsWith("gYear") || b.equals("gMonth") ? 1 : m.day);
        if (hasDay && !b.startsWith("g") || b.startsWith("gYear")) {
            if (year == 0) {
                throw refused(def, text, "is not an xs:" + b + ": there is no year 0000");
            }
        }
        LocalTime time = LocalTime.MIDNIGHT;
        if (hasTime) {
            int nanos = 0;
            if (m.fractionFrom >= 0) {
                String digits = text.substring(m.fractionFrom + 1, m.fractionTo);
                for (int i = 3; i < digits.length(); i++) {
                    if (digits.charAt(i) != '0') {
                        throw refused(def, text, "has a fraction of a second finer than milliseconds, which is not kept");
                    }
                }
                nanos = Integer.parseInt((digits + "000").substring(0, 3)) * 1_000_000;
            }
            int hour = m.hour;
            if (hour == 24) { // 24:00:00 is the end of the day
                if (m.minute != 0 || m.second != 0 || nanos != 0) {
                    throw refused(def, text, "is not an xs:" + b + ": hour 24 is only 24:00:00");
                }
                day = day.plusDays(1);
                hour = 0;
            }
            time = LocalTime.of(hour, m.minute, m.second, nanos);
        }
        ZoneOffset zone = ZoneOffset.UTC;
        if (m.sign != 0) {
            if (m.zoneHours * 60 + m.zoneMinutes > 14 * 60 || m.zoneMinutes > 59) {
                throw refused(def, text, "is not an xs:" + b + ": its time zone is not one from -14:00 to +14:00");
            }
            zone = ZoneOffset.ofHoursMinutes(m.sign * m.zoneHours, m.sign * m.zoneMinutes);
        }
        // LocalDateTime.toInstant(zone).toEpochMilli() without the objects between, overflow included
        long seconds = Math.addExact(Math.multiplyExact(day.toEpochDay(), 86_400L),
                time.toSecondOfDay() - zone.getTotalSeconds());
        return Math.addExact(Math.multiplyExact(seconds, 1000L), time.getNano() / 1_000_000);
    }

    /**
     * The text of one stored value of the attribute (a Date's milliseconds as a {@code Long}).
     *
     * @throws IllegalArgumentException for a value its type cannot spell (NaN in an xs:decimal)
     */
    static String format(AttributeDef def, Object v) {
        String b = builtin(def);
        switch (def.type) {
            case Decimal:
                return ((BigDecimal) v).toPlainString();
            case Double: {
                double d = (Double) v;
                if (Double.isInfinite(d)) {
                    return d > 0 ? "INF" : "-INF";
                }
                if (d == Math.rint(d) && Math.abs(d) < 1e15) {
                    return d == 0 && 1 / d < 0 ? "-0" : Long.toString((long) d);
                }
                return b.equals("float") ? Float.toString((float) d) : Double.toString(d);
            }
            case Date:
                return formatDate(def, b, (Long) v);
            case Binary:
                return b.equals("hexBinary") ? HexFormat.of().withUpperCase().formatHex((byte[]) v)
                        : Base64.getEncoder().encodeToString((byte[]) v);
            default:
                return String.valueOf(v);
        }
    }

    /** @throws IllegalArgumentException for a date in year 0000, which no xs: type with a year spells */
    private static String formatDate(AttributeDef def, String b, long millis) {
        long seconds = Math.floorDiv(millis, 1000L);
        int ms = (int) Math.floorMod(millis, 1000L);
        LocalDate d = LocalDate.ofEpochDay(Math.floorDiv(seconds, 86_400L));
        int s = (int) Math.floorMod(seconds, 86_400L);
        StringBuilder t = new StringBuilder(24);
        if (!b.equals("time")) {
            int y = d.getYear();
            if (y == 0 && YEARS.contains(b)) {
                throw new IllegalArgumentException("attribute '" + def.qualifiedName() + "': the date " + d
                        + " falls in year 0000, which an xs:" + b + " cannot spell (its years run from -0001 to 0001)");
            }
            if (b.equals("gMonth") || b.equals("gMonthDay") || b.equals("gDay")) {
                t.append(b.equals("gDay") ? "---" : "--");
            } else {
                if (y < 0) {
                    t.append('-');
                }
                digits(t, Math.abs(y), 4);
                if (b.equals("gYear")) {
                    return t.toString();
                }
                t.append('-');
            }
            if (!b.equals("gDay")) {
                digits(t, d.getMonthValue(), 2);
                if (b.equals("gYearMonth") || b.equals("gMonth")) {
                    return t.toString();
                }
                t.append('-');
            }
            digits(t, d.getDayOfMonth(), 2);
            if (!b.startsWith("dateTime")) {
                return t.toString();
            }
            t.append('T');
        }
        digits(t, s / 3600, 2);
        digits(t.append(':'), s / 60 % 60, 2);
        digits(t.append(':'), s % 60, 2);
        if (ms != 0) {
            digits(t.append('.'), ms, 3);
        }
        return b.equals("dateTimeStamp") ? t.append('Z').toString() : t.toString();
    }

    /** Appends {@code v} in at least {@code width} decimal digits. */
    private static void digits(StringBuilder t, int v, int width) {
        String n = Integer.toString(v);
        for (int i = n.length(); i < width; i++) {
            t.append('0');
        }
        t.append(n);
    }
}
