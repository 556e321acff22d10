package com.velmora.tessara.kdmreplica;

import com.velmora.tessara.kdmreplica.vrattributes.AccessMode;
import com.velmora.tessara.kdmreplica.vrattributes.Visibility;
import java.util.Arrays;
import java.util.concurrent.locks.Lock;

/**
 * The definition of one attribute: its name and value type (fixed at construction) and its
 * properties. A definition belongs to at most one class ({@link #getClassDef()}); it joins one
 * through {@code AttributeDefList.add}.
 *
 * <p>Defaults: single-valued, not mandatory, not unique, length 0 (no limit), access mode
 * {@code ReadWrite}, visibility {@code Public}, aggregation {@code Shared}, empty uuid and comment,
 * no target names or references. A null text stores the empty text; a null array stores an empty
 * array; arrays are copied in and out.
 *
 * <p>Changing a property affects later {@code setValue} calls (length, access mode, target names).
 * Inside a replica, a change that values the replica holds would break is refused and changes
 * nothing: {@link #setMultiValuation} while any instance holds a value of the attribute,
 * {@link #setTargetNames} that leave out the class of a stored reference, {@link #setLength} below
 * the length of a stored value.
 */
public class AttributeDef {
    final String name;
    final AttributeType type;
    /** Owning class, or null; changed only under the write locks of both domains. */
    volatile ClassDef owner;

    String uuid = "";
    String comment = "";
    String[] targetNames = new String[0];
    String[] targetRefs = new String[0];
    AggregationType aggregation = AggregationType.Shared;
    boolean multi;
    int length;
    /** A Decimal's limits: at most this many digits (0: no limit), at most this many in its fraction (-1: no limit). */
    int totalDigits;
    int fractionDigits = -1;
    AccessMode accessMode = AccessMode.ReadWrite;
    Visibility visibility = Visibility.Public;
    boolean mandatory;
    boolean unique;
    /** The constraints of a user's schema on the values, beyond the type. */
    Facets facets = Facets.NONE;
    /** The facets prepared for the checks of each value, or null when they constrain no single value. */
    FacetChecks checks;

    /**
     * A definition named {@code name} of type {@code type}.
     *
     * @throws IllegalArgumentException if the name is not a valid name or the type is null
     */
    public AttributeDef(String name, AttributeType type) {
        this.name = Names.checkName("AttributeDef", name);
        if (type == null) {
            throw new IllegalArgumentException("AttributeDef '" + name + "': type is null");
        }
        this.type = type;
    }

    /** A String attribute with a generated name ("attribute" followed by a number). */
    public AttributeDef() {
        this(Names.generate("attribute"), AttributeType.String);
    }

    /** The replica of the owning class, or null (caller holds a lock of this definition). */
    private Replica replicaOf() {
        ClassDef c = owner;
        return c == null ? null : c.replica;
    }

    /** "Class.attribute", or the bare name for a definition of no class. */
    String qualifiedName() {
        ClassDef c = owner;
        return c == null ? name : c.name + "." + name;
    }

    /** The attribute's name, fixed when the definition is made. */
    public String getAttributeName() {
        return name;
    }

    /** The value type, fixed when the definition is made. */
    public AttributeType getAttributeType() {
        return type;
    }

    /** The owning class, or null when no class holds this definition. */
    public ClassDef getClassDef() {
        return owner;
    }

    /** A copy of the names of the classes a relationship may point to. */
    public String[] getTargetNames() {
        Lock l = Locks.read(this);
        try {
            return targetNames.clone();
        } finally {
            l.unlock();
        }
    }

    /**
     * Names of the classes that a relationship may point to (an instance of such a class or of one
     * of its subclasses). Empty: any class of the replica. For an attribute of a class of a replica,
     * each name must be a class of that replica; names given to an attribute outside a replica
     * (before its classes exist) are checked by the replica's commit, which also refuses names of
     * classes removed since.
     *
     * @throws IllegalArgumentException inside a replica, for a name that is no class of it, naming
     *         it; nothing changes then
     * @throws IllegalStateException when a stored value of the attribute (of a live instance or of
     *         a deleted one not yet committed) refers to an instance that the names leave out,
     *         naming both instances and the class; nothing changes then
     */
    public void setTargetNames(String[] names) {
        String[] copy = Names.copyStrings("AttributeDef '" + name + "' target names", names);
        Lock l = Locks.write(this);
        try {
            Replica r = replicaOf();
            String unknown = r == null ? null : r.models.firstUnknown(copy);
            if (unknown != null) {
                throw new IllegalArgumentException("attribute '" + qualifiedName() + "' cannot take the target names "
                        + Arrays.toString(copy) + ": replica '" + r.name + "' has no class '" + unknown + "'");
            }
            String bad = r == null || type != AttributeType.Relationship ? null
                    : r.objection(this, null, v -> r.refusedTarget(copy, v));
            if (bad != null) {
                throw new IllegalStateException("attribute '" + qualifiedName() + "' cannot take the target names "
                        + Arrays.toString(copy) + ": " + bad);
            }
            targetNames = copy;
            edited("changed its target names");
        } finally {
            l.unlock();
        }
    }

    /** Target references: stored and carried by documents, not interpreted. */
    public String[] getTargetRefs() {
        Lock l = Locks.read(this);
        try {
            return targetRefs.clone();
        } finally {
            l.unlock();
        }
    }

    /** Replaces the target references (kept as given; a null array sets none). */
    public void setTargetRefs(String[] refs) {
        String[] copy = Names.copyStrings("AttributeDef '" + name + "' target references", refs);
        Lock l = Locks.write(this);
        try {
            targetRefs = copy;
            edited("changed its target refs");
        } finally {
            l.unlock();
        }
    }

    /** How a relationship holds its targets. */
    public AggregationType getAggregationType() {
        Lock l = Locks.read(this);
        try {
            return aggregation;
        } finally {
            l.unlock();
        }
    }

    /** @throws IllegalArgumentException for null */
    public void setAggregationType(AggregationType aggregation) {
        if (aggregation == null) {
            throw new IllegalArgumentException("AttributeDef '" + name + "': aggregation type is null");
        }
        Lock l = Locks.write(this);
        try {
            this.aggregation = aggregation;
            edited("changed its aggregation type");
        } finally {
            l.unlock();
        }
    }

    /**
     * Makes the attribute multi-valued (array form) or single-valued.
     *
     * @throws IllegalStateException when the flag changes while an instance holds a value of it
     */
    public void setMultiValuation(boolean multi) {
        Lock l = Locks.write(this);
        try {
            if (multi == this.multi) {
                return;
            }
            ClassDef c = owner;
            if (c != null && c.replica != null) {
                int holders = c.replica.countValuesOf(this);
                if (holders > 0) {
                    throw new IllegalStateException("attribute '" + qualifiedName() + "' cannot become "
                            + (multi ? "multi" : "single") + "-valued: " + holders
                            + " instance(s) hold a value of it");
                }
            }
            this.multi = multi;
            edited("changed its multi-valuation");
        } finally {
            l.unlock();
        }
    }

    /** Whether the value is an array. */
    public boolean isMultiValuated() {
        Lock l = Locks.read(this);
        try {
            return multi;
        } finally {
            l.unlock();
        }
    }

    /** The definition's uuid (empty by default). */
    public String getUuid() {
        Lock l = Locks.read(this);
        try {
            return uuid;
        } finally {
            l.unlock();
        }
    }

    /** Sets the uuid; null is taken as empty. */
    public void setUuid(String uuid) {
        Lock l = Locks.write(this);
        try {
            this.uuid = Names.orEmpty(uuid);
            edited("changed its uuid");
        } finally {
            l.unlock();
        }
    }

    /** The comment (an XSD element's documentation); empty by default. */
    public String getQKAComment() {
        Lock l = Locks.read(this);
        try {
            return comment;
        } finally {
            l.unlock();
        }
    }

    /** Sets the comment; null is taken as empty. */
    public void setQKAComment(String comment) {
        Lock l = Locks.write(this);
        try {
            this.comment = Names.orEmpty(comment);
            edited("changed its comment");
        } finally {
            l.unlock();
        }
    }

    /**
     * Maximum length of a String value (characters, that is code points) or of a Binary value
     * (bytes), checked by {@code setValue} on each value or element; 0 means no limit.
     *
     * @throws IllegalArgumentException for a negative length, naming it; nothing changes then
     * @throws IllegalStateException when a stored value (of a live instance or of a deleted one not
     *         yet committed) is longer, naming the instance and that length; nothing changes then
     */
    public void setLength(int length) {
        if (length < 0) {
            throw new IllegalArgumentException("attribute '" + qualifiedName() + "' cannot be limited to " + length
                    + ": a length is 0 (no limit) or more");
        }
        Lock l = Locks.write(this);
        try {
            Replica r = replicaOf();
            String unit = type == AttributeType.String ? " characters" : " bytes";
            String bad = r == null || length <= 0 ? null : r.objection(this, null,
                    v -> Values.longest(v) > length ? "holds a value of " + Values.longest(v) + unit : null);
            if (bad != null) {
                throw new IllegalStateException("attribute '" + qualifiedName() + "' cannot be limited to " + length
                        + unit + ": " + bad);
            }
            this.length = length;
            edited("changed its length");
        } finally {
            l.unlock();
        }
    }

    /** The maximal length of a String (characters) or Binary (bytes) value; 0: unlimited. */
    public int getLength() {
        Lock l = Locks.read(this);
        try {
            return length;
        } finally {
            l.unlock();
        }
    }

    /**
     * The limits of a Decimal value, as {@code xs:totalDigits} and {@code xs:fractionDigits} count
     * digits (trailing zeros of the fraction left out), checked by {@code setValue} on each value
     * or element and by a commit: at most {@code totalDigits} digits (0: no limit) and at most
     * {@code fractionDigits} of them after the point (-1: no limit).
     *
     * @throws IllegalArgumentException for an attribute of another type, a negative total, a
     *         fraction below -1 or above the total; nothing changes then
     * @throws IllegalStateException when a stored value breaks them, naming the instance and the
     *         value; nothing changes then
     */
    public void setDigits(int totalDigits, int fractionDigits) {
        if (type != AttributeType.Decimal || totalDigits < 0 || fractionDigits < -1
                || totalDigits > 0 && fractionDigits > totalDigits) {
            throw new IllegalArgumentException("attribute '" + qualifiedName() + "' (" + type + ") cannot be limited to "
                    + totalDigits + " total and " + fractionDigits + " fraction digits: "
                    + (type != AttributeType.Decimal ? "only a Decimal has digit limits"
                    : "the total is 0 (no limit) or more, the fraction -1 (no limit) up to the total"));
        }
        Lock l = Locks.write(this);
        try {
            Replica r = replicaOf();
            String bad = r == null ? null
                    : r.objection(this, null, v -> DecimalTexts.objection(totalDigits, fractionDigits, v));
            if (bad != null) {
                throw new IllegalStateException("attribute '" + qualifiedName() + "' cannot be limited to "
                        + totalDigits + " total and " + fractionDigits + " fraction digits: " + bad);
            }
            this.totalDigits = totalDigits;
            this.fractionDigits = fractionDigits;
            edited("changed its digits");
        } finally {
            l.unlock();
        }
    }

    /** The constraints of a user's schema on the values; {@link Facets#NONE} when there are none. */
    Facets getFacets() {
        Lock l = Locks.read(this);
        try {
            return facets;
        } finally {
            l.unlock();
        }
    }

    /**
     * Puts constraints on the values (null: none), checked from then on by every set, batch and
     * read of a value and by a commit ({@link FacetChecks} says how each applies).
     *
     * @throws IllegalArgumentException for facets the attribute cannot take, naming the facet and
     *         why; nothing changes then
     * @throws IllegalStateException when a stored value (of a live instance or of a deleted one not
     *         yet committed) breaks them, naming the instance and the value; nothing changes then
     */
    void setFacets(Facets f) {
        Facets next = f == null || f.equals(Facets.NONE) ? Facets.NONE : f; // NONE itself: others test for it by identity
        Lock l = Locks.write(this);
        try {
            FacetChecks c = FacetChecks.of(this, next);
            Replica r = replicaOf();
            String bad = r == null || next.equals(Facets.NONE) ? null : r.objection(this, null, v -> {
                Object n = c == null ? v : c.normalised(v);
                return n != v ? "holds " + Values.text(this, v) + ", which its whiteSpace " + next.whitespace + " changes"
                        : c != null && c.objection(v) != null ? c.objection(v) : FacetChecks.countObjection(next, v);
            });
            if (bad != null) {
                throw new IllegalStateException("attribute '" + qualifiedName() + "' cannot take the facets " + next
                        + ": " + bad);
            }
            this.facets = next;
            this.checks = c;
        } finally {
            l.unlock();
        }
    }

    /** The most digits of a Decimal value; 0: unlimited. */
    public int getTotalDigits() {
        Lock l = Locks.read(this);
        try {
            return totalDigits;
        } finally {
            l.unlock();
        }
    }

    /** The most digits after the point of a Decimal value; -1: unlimited. */
    public int getFractionDigits() {
        Lock l = Locks.read(this);
        try {
            return fractionDigits;
        } finally {
            l.unlock();
        }
    }

    /** @throws IllegalArgumentException for null */
    public void setAccessMode(AccessMode mode) {
        if (mode == null) {
            throw new IllegalArgumentException("AttributeDef '" + name + "': access mode is null");
        }
        Lock l = Locks.write(this);
        try {
            this.accessMode = mode;
            edited("changed its access mode");
        } finally {
            l.unlock();
        }
    }

    /** The access mode ({@code ReadWrite} by default). */
    public AccessMode getAccessMode() {
        Lock l = Locks.read(this);
        try {
            return accessMode;
        } finally {
            l.unlock();
        }
    }

    /** @throws IllegalArgumentException for null */
    public void setSoftwareVisibility(Visibility visibility) {
        if (visibility == null) {
            throw new IllegalArgumentException("AttributeDef '" + name + "': visibility is null");
        }
        Lock l = Locks.write(this);
        try {
            this.visibility = visibility;
            edited("changed its software visibility");
        } finally {
            l.unlock();
        }
    }

    /** The software visibility (stored, not enforced). */
    public Visibility getSoftwareVisibility() {
        Lock l = Locks.read(this);
        try {
            return visibility;
        } finally {
            l.unlock();
        }
    }

    /** Mandatory: {@code Replica.commit} refuses a live instance without a value. */
    public void setMandatory(boolean mandatory) {
        Lock l = Locks.write(this);
        try {
            this.mandatory = mandatory;
            edited("changed whether it is mandatory");
        } finally {
            l.unlock();
        }
    }

    /** Whether a commit requires a value. */
    public boolean isMandatory() {
        Lock l = Locks.read(this);
        try {
            return mandatory;
        } finally {
            l.unlock();
        }
    }

    /**
     * Unique: {@code Replica.commit} refuses two live instances of the owning class (or of its
     * subclasses) with equal values (arrays compared by content, instances by identity).
     */
    public void setUnicity(boolean unique) {
        Lock l = Locks.write(this);
        try {
            this.unique = unique;
            edited("changed its unicity");
        } finally {
            l.unlock();
        }
    }

    /** Whether a commit requires the values to be unique within the class and its subclasses. */
    public boolean isUnique() {
        Lock l = Locks.read(this);
        try {
            return unique;
        } finally {
            l.unlock();
        }
    }

    /** For example {@code AttributeDef 'Part.weight' Double[] mandatory unique length=8}. */
    @Override
    public String toString() {
        Lock l = Locks.read(this);
        try {
            StringBuilder b = new StringBuilder("AttributeDef '").append(qualifiedName()).append("' ")
                    .append(type).append(multi ? "[]" : "");
            if (mandatory) {
                b.append(" mandatory");
            }
            if (unique) {
                b.append(" unique");
            }
            if (length > 0) {
                b.append(" length=").append(length);
            }
            if (totalDigits > 0) {
                b.append(" totalDigits=").append(totalDigits);
            }
            if (fractionDigits >= 0) {
                b.append(" fractionDigits=").append(fractionDigits);
            }
            if (accessMode != AccessMode.ReadWrite) {
                b.append(" access=").append(accessMode);
            }
            if (type == AttributeType.Relationship) {
                b.append(' ').append(aggregation);
                if (targetNames.length > 0) {
                    b.append(" targets=").append(Arrays.toString(targetNames));
                }
            }
            return b.toString();
        } finally {
            l.unlock();
        }
    }
    /** Notes a schema edit of this attribute in its replica (caller holds the write lock). */
    private void edited(String what) {
        Replica r = replicaOf();
        if (r != null) {
            r.schemaEdited("attribute '" + qualifiedName() + "' " + what);
        }
    }
}
