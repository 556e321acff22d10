package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.IdentityHashMap;
import java.util.List;
import java.util.Set;

/**
 * The deleted instances that values of a replica still refer to but that the replica no longer
 * tracks: removed before any commit (a created instance leaves at once), or forgotten by a
 * commit. The forms that carry states (the binary form, and XML written with states) write them
 * as deleted instances of their class, so a reference is never lost and both forms agree on
 * whether a replica can be written. A target that no form could carry back (of a class the
 * replica does not hold, live but in no instance set, or of a class whose attributes changed since
 * it left) is refused, naming both instances.
 */
final class Outside {
    private final Replica r;
    private final String form;
    private final Set<Instance> deleted = Collections.newSetFromMap(new IdentityHashMap<>());
    private final Set<Instance> found = Collections.newSetFromMap(new IdentityHashMap<>());
    private final List<Instance> outside = new ArrayList<>();

    private Outside(Replica r, String form) {
        this.r = r;
        this.form = form;
    }

    /**
     * The outside instances of {@code r} in the order values first refer to them (caller holds a
     * lock); {@code form} names the form for a refusal ("in binary form").
     *
     * @throws IllegalArgumentException for a target no form can carry
     */
    static List<Instance> of(Replica r, String form) {
        Outside o = new Outside(r, form);
        for (Model m : r.models.items) {
            if (m.deleted != null) {
                o.deleted.addAll(m.deleted);
            }
        }
        for (Model m : r.models.items) {
            if (!hasRelationship(m.alignedTo)) {
                continue;
            }
            InstanceSet s = m.instances;
            for (int j = 0; j < s.count; j++) {
                o.scan(s.items[j], m.alignedTo);
            }
            if (m.deleted != null) {
                for (Instance x : m.deleted) {
                    o.scan(x, m.alignedTo);
                }
            }
        }
        for (int i = 0; i < o.outside.size(); i++) {
            Instance x = o.outside.get(i);
            o.scan(x, x.model.alignedTo);
        }
        return o.outside;
    }

    private static boolean hasRelationship(AttributeDef[] layout) {
        for (AttributeDef a : layout) {
            if (a.type == AttributeType.Relationship) {
                return true;
            }
        }
        return false;
    }

    /** Whether the replica tracks t: live in its class's instance set, or deleted and awaiting commit. */
    private boolean tracked(Instance t) {
        Model m = t.model;
        if (m == null || m.replica != r) {
            return false;
        }
        int p = t.pos;
        return p >= 0 && p < m.instances.count && m.instances.items[p] == t || deleted.contains(t);
    }

    private void scan(Instance x, AttributeDef[] layout) {
        for (int p = 0; p < layout.length; p++) {
            if (layout[p].type != AttributeType.Relationship) {
                continue;
            }
            for (Instance t : Values.targets(x.stored(p))) {
                if (!tracked(t) && !found.contains(t)) {
                    add(x, layout[p], t);
                }
            }
        }
    }

    private void add(Instance from, AttributeDef def, Instance t) {
        Model m = t.model;
        String why = null;
        if (m == null || m.replica != r) {
            why = "whose class '" + (m == null ? "(none)" : m.classDef.name) + "' is not in the replica";
        } else if (!t.deleted()) {
            why = "which is not in its class's instance set";
        } else if (t.frozen() != null && !Arrays.equals(t.frozen(), m.alignedTo)
                || t.width() != m.alignedTo.length) {
            why = "whose class's attributes have changed since it left the replica";
        }
        if (why != null) {
            throw new IllegalArgumentException("replica '" + r.name + "' cannot be written " + form + ": "
                    + from.describe() + " attribute '" + def.qualifiedName() + "' refers to " + t.describe()
                    + ", " + why + "; clear that reference first");
        }
        found.add(t);
        outside.add(t);
    }
}
