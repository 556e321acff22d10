package com.velmora.tessara.kdmreplica;

import java.math.BigDecimal;
import java.time.LocalDate;
import java.time.LocalDateTime;
import java.time.LocalTime;
import java.time.ZoneOffset;
import java.util.Base64;
import java.util.Date;
import java.util.HexFormat;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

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
    private static final Pattern DECIMAL = Pattern.compile("[+-]?(\\d+(\\.\\d*)?|\\.\\d+)");
    private static final Pattern INTEGER = Pattern.compile("[+-]?\\d+");
    private static final Pattern DOUBLE = Pattern.compile("[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?|-?INF|NaN");
    private static final String ZONE = "(?<zone>Z|(?<sign>[+-])(?<zh>\\d\\d):(?<zm>\\d\\d))?";
    /** A year of four digits or more, with no leading zero beyond four. */
    private static final String YEAR = "(?<year>-?([1-9]\\d{4,}|\\d{4}))";
    private static final String TIME = "(?<hour>\\d\\d):(?<minute>\\d\\d):(?<second>\\d\\d)(?<fraction>\\.\\d+)?";
    /** The lexical forms of the date and time types, by built-in name; a missing year is 1972 (a leap year, for --02-29). */
    private static final Map<String, Pattern> DATES = Map.of(
            "dateTime", Pattern.compile(YEAR + "-(?<month>\\d\\d)-(?<day>\\d\\d)T" + TIME + ZONE),
            "dateTimeStamp", Pattern.compile(YEAR + "-(?<month>\\d\\d)-(?<day>\\d\\d)T" + TIME + ZONE),
            "date", Pattern.compile(YEAR + "-(?<month>\\d\\d)-(?<day>\\d\\d)" + ZONE),
            "time", Pattern.compile(TIME + ZONE),
            "gYear", Pattern.compile(YEAR + ZONE),
            "gYearMonth", Pattern.compile(YEAR + "-(?<month>\\d\\d)" + ZONE),
            "gMonth", Pattern.compile("--(?<month>\\d\\d)" + ZONE),
            "gMonthDay", Pattern.compile("--(?<month>\\d\\d)-(?<day>\\d\\d)" + ZONE),
            "gDay", Pattern.compile("---(?<day>\\d\\d)" + ZONE));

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
        String b = builtin(def);
        Facets.Whitespace w = def.type != AttributeType.String || COLLAPSED.contains(b) ? Facets.Whitespace.COLLAPSE
                : b.equals("normalizedString") && def.facets.whitespace == Facets.Whitespace.PRESERVE
                        ? Facets.Whitespace.REPLACE : def.facets.whitespace;
        if (w == Facets.Whitespace.PRESERVE) {
            return text;
        }
        StringBuilder out = new StringBuilder(text.length());
        boolean space = false;
        for (int i = 0; i < text.length(); i++) {
            char c = text.charAt(i);
            boolean white = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (w == Facets.Whitespace.REPLACE) {
                out.append(white ? ' ' : c);
            } else if (white) {
                space = out.length() > 0;
            } else {
                if (space) {
                    out.append(' ');
                    space = false;
                }
                out.append(c);
            }
        }
        return out.toString();
    }

    /**
     * The value of one (normalised) text, in the form {@code Instance.setValue} takes for a single
     * value of the attribute's type.
     *
     * @throws IllegalArgumentException naming the attribute, the text and the form it lacks
     */
    static Object parse(AttributeDef def, String text) {
        String b = builtin(def);
        try {
            switch (def.type) {
                case String:
                    return text;
                case Integer:
                case Long: {
                    need(INTEGER, text, def, b);
                    long v;
                    try {
                        v = Long.parseLong(text.startsWith("+") ? text.substring(1) : text);
                    } catch (NumberFormatException e) {
                        throw refused(def, text, "is outside the range of a Long (64 bits)");
                    }
                    if (def.type == AttributeType.Integer && v != (int) v) {
                        throw refused(def, text, "is outside the range of an Integer (32 bits)");
                    }
                    return def.type == AttributeType.Integer ? (Object) (int) v : (Object) v;
                }
                case Decimal:
                    need(DECIMAL, text, def, b);
                    return new BigDecimal(text.endsWith(".") ? text.substring(0, text.length() - 1) : text);
                case Double:
                    need(DOUBLE, text, def, b);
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
                    return new Date(millis(def, b, text));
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

    private static void need(Pattern p, String text, AttributeDef def, String builtin) {
        if (!p.matcher(text).matches()) {
            throw refused(def, text, "is not an xs:" + builtin);
        }
    }

    /** Milliseconds since 1970 UTC of a text of a date or time type (a time on 1970-01-01). */
    private static long millis(AttributeDef def, String b, String text) {
        Pattern p = DATES.getOrDefault(b, DATES.get("dateTime"));
        Matcher m = p.matcher(text);
        if (!m.matches()) {
            throw refused(def, text, "is not an xs:" + b);
        }
        boolean hasTime = b.equals("time") || b.startsWith("dateTime");
        boolean hasDay = !b.equals("time");
        LocalDate day = !hasDay ? LocalDate.of(1970, 1, 1) : LocalDate.of(
                b.startsWith("g") && !b.startsWith("gYear") ? 1972 : Integer.parseInt(m.group("year")),
                b.equals("gYear") || b.equals("gDay") ? 1 : Integer.parseInt(m.group("month")),
                b.startsWith("gYear") || b.equals("gMonth") ? 1 : Integer.parseInt(m.group("day")));
        if (hasDay && !b.startsWith("g") || b.startsWith("gYear")) {
            if (Integer.parseInt(m.group("year")) == 0) {
                throw refused(def, text, "is not an xs:" + b + ": there is no year 0000");
            }
        }
        LocalTime time = LocalTime.MIDNIGHT;
        if (hasTime) {
            String fraction = m.group("fraction");
            int nanos = 0;
            if (fraction != null) {
                String digits = fraction.substring(1);
                if (digits.length() > 3 && !digits.substring(3).matches("0*")) {
                    throw refused(def, text, "has a fraction of a second finer than milliseconds, which is not kept");
                }
                nanos = Integer.parseInt((digits + "000").substring(0, 3)) * 1_000_000;
            }
            int hour = Integer.parseInt(m.group("hour"));
            if (hour == 24) { // 24:00:00 is the end of the day
                if (!m.group("minute").equals("00") || !m.group("second").equals("00") || nanos != 0) {
                    throw refused(def, text, "is not an xs:" + b + ": hour 24 is only 24:00:00");
                }
                day = day.plusDays(1);
                hour = 0;
            }
            time = LocalTime.of(hour, Integer.parseInt(m.group("minute")), Integer.parseInt(m.group("second")), nanos);
        }
        ZoneOffset zone = ZoneOffset.UTC;
        if (m.group("sign") != null) {
            int sign = m.group("sign").equals("-") ? -1 : 1;
            int minutes = Integer.parseInt(m.group("zh")) * 60 + Integer.parseInt(m.group("zm"));
            if (minutes > 14 * 60 || Integer.parseInt(m.group("zm")) > 59) {
                throw refused(def, text, "is not an xs:" + b + ": its time zone is not one from -14:00 to +14:00");
            }
            zone = ZoneOffset.ofHoursMinutes(sign * Integer.parseInt(m.group("zh")), sign * Integer.parseInt(m.group("zm")));
        }
        return LocalDateTime.of(day, time).toInstant(zone).toEpochMilli();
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
                return formatDate(b, (Long) v);
            case Binary:
                return b.equals("hexBinary") ? HexFormat.of().withUpperCase().formatHex((byte[]) v)
                        : Base64.getEncoder().encodeToString((byte[]) v);
            default:
                return String.valueOf(v);
        }
    }

    private static String formatDate(String b, long millis) {
        long seconds = Math.floorDiv(millis, 1000L);
        int ms = (int) Math.floorMod(millis, 1000L);
        LocalDate d = LocalDate.ofEpochDay(Math.floorDiv(seconds, 86_400L));
        int s = (int) Math.floorMod(seconds, 86_400L);
        StringBuilder t = new StringBuilder(24);
        if (!b.equals("time")) {
            int y = d.getYear();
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
