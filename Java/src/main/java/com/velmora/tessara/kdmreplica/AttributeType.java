package com.velmora.tessara.kdmreplica;

/** The value type of an attribute definition. */
public enum AttributeType {
    /** An {@code Integer} ({@code int[]} when multi-valued). */
    Integer,
    /** A {@code Double} ({@code double[]}). */
    Double,
    /** A {@code String} ({@code String[]}). */
    String,
    /** A {@code java.util.Date}, kept to the millisecond ({@code Date[]}). */
    Date,
    /** A {@code Boolean} ({@code boolean[]}). */
    Boolean,
    /** A {@code byte[]} ({@code byte[][]}). */
    Binary,
    /** An {@link Instance} ({@code Instance[]}). */
    Relationship,
    /** A 64-bit {@code Long} ({@code long[]}). */
    Long,
    /**
     * An exact decimal number, a {@code java.math.BigDecimal} ({@code BigDecimal[]}) kept with the
     * scale it was given (1.10 stays 1.10) and compared by value (1.0 equals 1.00).
     */
    Decimal
}
