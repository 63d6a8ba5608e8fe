create function public.rehydrate_file(
  p_file_id uuid, p_org_id uuid, p_classification text, p_confidence double precision,
  p_reasoning text, p_parsed_md text, p_parsed_json jsonb, p_metadata jsonb)
returns void
language plpgsql set search_path = ''
as $$
begin
  update public.files
     set classification = p_classification, confidence = p_confidence, reasoning = p_reasoning,
         parsed_md = p_parsed_md, parsed_json = p_parsed_json, metadata = p_metadata, updated_at = now()
   where id = p_file_id and org_id = p_org_id;
  if not found then
    raise exception 'file % not found in organisation %', p_file_id, p_org_id using errcode = 'P0002';
  end if;
end $$;

create function public.find_blake3_duplicates_batch(p_org_id uuid, p_blake3_hashes text[])
returns table (blake3 text, file_id uuid)
language sql stable set search_path = ''
as $$
  select f.blake3, f.id
    from public.files f
   where f.org_id = p_org_id and f.blake3 = any (p_blake3_hashes)
   order by f.created_at, f.id
$$;

-- A perceptual match is a stored hash within 4 bits of the input (Hamming distance on 64 bits).
create function public.find_perceptual_duplicates_batch(p_org_id uuid, p_phashes text[])
returns table (input_phash text, file_id uuid)
language sql stable set search_path = ''
as $$
  select i.h, f.id
    from unnest(p_phashes) with ordinality as i(h, n)
    join public.files f
      on f.org_id = p_org_id
     and f.phash ~ '^[0-9a-fA-F]{16}$'
     and i.h ~ '^[0-9a-fA-F]{16}$'
     and bit_count(('x' || i.h)::bit(64) # ('x' || f.phash)::bit(64)) <= 4
   order by i.n, f.created_at, f.id
$$;

create function public.close_agent_prompt(p_agent_prompt_id uuid, p_org_id uuid, p_user_id uuid)
returns void
language plpgsql set search_path = ''
as $$
begin
  if p_user_id is distinct from auth.uid() then
    raise exception 'agent prompts can only be closed by their own user' using errcode = '42501';
  end if;
  insert into public.agent_prompts (id, org_id, user_id, closed_at)
  values (p_agent_prompt_id, p_org_id, p_user_id, now())
  on conflict (id) do update set closed_at = coalesce(public.agent_prompts.closed_at, now());
end $$;

create function public.get_tier_caps_for_org(p_org_id uuid)
returns jsonb
language sql stable set search_path = ''
as $$
  select coalesce(
    (select jsonb_build_object(
              'found', true,
              'max_turns_per_agent_prompt', c.max_turns_per_agent_prompt,
              'max_cost_per_agent_prompt_microdollars', c.max_cost_per_agent_prompt_microdollars,
              'max_repeated_tool_calls', c.max_repeated_tool_calls)
       from public.org_tier_caps c where c.org_id = p_org_id),
    jsonb_build_object('found', false))
$$;

revoke execute on function public.rehydrate_file(uuid, uuid, text, double precision, text, text, jsonb, jsonb) from public;
revoke execute on function public.find_blake3_duplicates_batch(uuid, text[]) from public;
revoke execute on function public.find_perceptual_duplicates_batch(uuid, text[]) from public;
revoke execute on function public.close_agent_prompt(uuid, uuid, uuid) from public;
revoke execute on function public.get_tier_caps_for_org(uuid) from public;
grant execute on function public.rehydrate_file(uuid, uuid, text, double precision, text, text, jsonb, jsonb) to authenticated;
grant execute on function public.find_blake3_duplicates_batch(uuid, text[]) to authenticated;
grant execute on function public.find_perceptual_duplicates_batch(uuid, text[]) to authenticated;
grant execute on function public.close_agent_prompt(uuid, uuid, uuid) to authenticated;
grant execute on function public.get_tier_caps_for_org(uuid) to authenticated;
