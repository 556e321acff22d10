package com.velmora.tessara.kdmreplica;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashMap;
import java.util.IdentityHashMap;
import java.util.List;

/**
 * The checks of {@link Replica#commit()} over a whole replica: mandatory attributes valuated,
 * unique attributes unique within their class (and its subclasses), no reference to a deleted
 * instance, to one outside the replica or to one not of a target class, no target name naming a
 * class the replica does not hold, no value longer than its attribute's length or breaking its
 * facets (a list's count among them: a mandatory list with minItems 1 is never empty), no live
 * instance of an abstract class, and for a class of a user's schema the element content its
 * documents need ({@link ContentChecks}: a mandatory choice holds one of its elements). Every violation is counted; the first
 * {@link Replica#MAX_LISTED_VIOLATIONS} are listed, in the order of the models, their instances and
 * their layouts.
 */
final class CommitChecks {
    private final Replica replica;
    private final List<String> listed = new ArrayList<>();
    private int total;
    /** For each unique attribute, the instance that holds each value first. */
    private final IdentityHashMap<AttributeDef, HashMap<Object, Instance>> uniques = new IdentityHashMap<>();
    /** The last attribute and target model accepted together (a live target of that model passes). */
    private AttributeDef okDef;
    private Model okModel;

    private CommitChecks(Replica replica) {
        this.replica = replica;
    }

    /**
     * Checks {@code r} (caller holds its write lock); changes nothing.
     *
     * @throws ReplicaCommitException listing the violations, when there is any
     */
    static void check(Replica r) {
        CommitChecks c = new CommitChecks(r);
        for (Model m : r.models.items) {
            c.model(m);
        }
        if (c.total > 0) {
            throw new ReplicaCommitException(r.name, c.listed, c.total);
        }
    }

    private void violation(String text) {
        if (listed.size() < Replica.MAX_LISTED_VIOLATIONS) {
            listed.add(text);
        }
        total++;
    }

    private void model(Model m) {
        ClassDef c = m.classDef;
        InstanceSet s = m.instances;
        if (c.abstractClass && s.count > 0) {
            violation("class '" + c.name + "' is abstract but has " + s.count + " live instance(s)");
        }
        for (AttributeDef a : c.attributes.items) {
            String unknown = replica.models.firstUnknown(a.targetNames);
            if (unknown != null) {
                violation("attribute '" + a.qualifiedName() + "' names the target class '" + unknown
                        + "', which the replica does not hold");
            }
        }
        AttributeDef[] layout = m.alignedTo;
        // Only the positions with something to check are looked at; a mandatory one alone needs no value loaded.
        int[] checked = new int[layout.length];
        boolean[] load = new boolean[layout.length];
        int n = 0;
        for (int p = 0; p < layout.length; p++) {
            AttributeDef a = layout[p];
            load[p] = a.unique || a.length > 0 || a.type == AttributeType.Relationship || a.facets != Facets.NONE
                    || a.type == AttributeType.Decimal && (a.totalDigits > 0 || a.fractionDigits >= 0);
            if (load[p] || a.mandatory) {
                checked[n++] = p;
            }
        }
        for (int k = 0; k < s.count && n > 0; k++) {
            Instance x = s.items[k];
            for (int i = 0; i < n; i++) {
                int p = checked[i];
                if (load[p]) {
                    value(x, layout[p], x.stored(p));
                } else if (m.columns[p] == null || !m.columns[p].has(k)) {
                    value(x, layout[p], null);
                }
            }
        }
        ContentChecks content = ContentChecks.of(m);
        for (int k = 0; content != null && k < s.count; k++) {
            String objection = content.objection(s.items[k]);
            if (objection != null) {
                violation(s.items[k].describe() + ": " + objection);
            }
        }
    }

    private void value(Instance x, AttributeDef def, Object v) {
        if (v == null) {
            if (def.mandatory) {
                violation(x.describe() + ": mandatory attribute '" + def.qualifiedName() + "' has no value");
            }
            return;
        }
        if (def.type == AttributeType.Relationship) {
            if (v instanceof Instance) {
                target(x, def, (Instance) v);
            } else {
                for (Instance t : Values.targets(v)) {
                    target(x, def, t);
                }
            }
        } else if (def.length > 0) {
            int longest = Values.longest(v);
            if (longest > def.length) {
                violation(x.describe() + ": attribute '" + def.qualifiedName() + "' holds at most " + def.length
                        + (def.type == AttributeType.Binary ? " bytes" : " characters") + " but has a value of "
                        + longest);
            }
        }
        String digits = DecimalTexts.objection(def, v);
        if (digits == null && def.facets != Facets.NONE) {
            digits = def.checks == null ? null : def.checks.objection(v);
            digits = digits != null ? digits : FacetChecks.countObjection(def.facets, v);
        }
        if (digits != null) {
            violation(x.describe() + ": attribute '" + def.qualifiedName() + "' " + digits);
        }
        if (def.unique) {
            Instance other = uniques.computeIfAbsent(def, d -> new HashMap<>()).putIfAbsent(Values.key(v), x);
            if (other != null) {
                StringBuilder b = new StringBuilder("attribute '").append(def.qualifiedName())
                        .append("' is unique but ").append(other.describe()).append(" and ").append(x.describe())
                        .append(" both hold ");
                Values.format(b, def, v);
                violation(b.toString());
            }
        }
    }

    private void target(Instance x, AttributeDef def, Instance t) {
        if (t.model == okModel && def == okDef && !t.deleted()) {
            return; // a live instance of the model the last target of this attribute was accepted in
        }
        String why = t.deleted() ? "is deleted"
                : t.model == null || t.model.replica != replica ? "is not in the replica"
                : !Values.isTarget(def.targetNames, t.model.classDef, replica.models)
                ? "is not of a target class " + Arrays.toString(def.targetNames) : null;
        if (why != null) {
            violation(x.describe() + ": attribute '" + def.qualifiedName() + "' refers to " + t.describe() + ", which "
                    + why);
        } else {
            okModel = t.model;
            okDef = def;
        }
    }
}
